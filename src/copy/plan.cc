#include "copy/plan.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

std::string plan_text(const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // Text past 511 characters is cut, as the buffer also holds the terminating null; a formatting
    // error gives an empty string.
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return length < 0 ? std::string() : std::string(text);
}

void plan_say(plan_t &plan, std::string text) {
    plan_step_t step;
    step.action = plan_action_t::say;
    step.text = std::move(text);
    plan.steps.push_back(std::move(step));
}

void plan_refuse(plan_t &plan, std::string text) {
    plan_step_t step;
    step.action = plan_action_t::refuse;
    step.text = std::move(text);
    plan.steps.push_back(std::move(step));
}

void plan_remove(plan_t &plan, const video_ts_file_t &file, bool only_if_there) {
    plan_step_t step;
    step.action = plan_action_t::remove;
    step.file = file;
    step.only_if_there = only_if_there;
    plan.steps.push_back(std::move(step));
}

void plan_write_bytes(plan_t &plan, const video_ts_file_t &file, dvd_read_domain_t domain,
                      int64_t size_bytes) {
    plan_step_t step;
    step.action = plan_action_t::write;
    step.file = file;
    step.domain = domain;
    step.size_bytes = size_bytes;
    plan.steps.push_back(std::move(step));
}

void plan_write_blocks(plan_t &plan, const video_ts_file_t &file, dvd_read_domain_t domain,
                       const block_range_t &range) {
    plan_step_t step;
    step.action = plan_action_t::write;
    step.file = file;
    step.domain = domain;
    step.size_bytes = range.bytes();
    step.ranges.push_back(range);
    plan.steps.push_back(std::move(step));
}

void plan_write_medium(plan_t &plan, const video_ts_file_t &file, int64_t size_bytes,
                       const std::vector<block_range_t> &ranges,
                       const std::vector<area_kind_t> &areas) {
    plan_step_t step;
    step.action = plan_action_t::write;
    step.file = file;
    step.domain = DVD_READ_TITLE_VOBS; // blocks
    step.size_bytes = size_bytes;
    step.ranges = ranges;
    step.areas = areas;
    plan.steps.push_back(std::move(step));
}

void plan_append_range(plan_t &plan, const video_ts_file_t &file, const block_range_t &range,
                       int64_t size_bytes) {
    // Only the last step is considered, so ranges for files A, A, B, A give three steps, and even
    // a say step in between starts a new one.
    if (!plan.steps.empty()) {
        plan_step_t &last = plan.steps.back();
        if (last.action == plan_action_t::write && last.open == target_open_t::append &&
            last.file == file) {
            // size_bytes is not looked at here: the first call's value stands, so that call must
            // already pass the file's final size.
            last.ranges.push_back(range);
            return;
        }
    }
    plan_step_t step;
    step.action = plan_action_t::write;
    step.file = file;
    step.domain = DVD_READ_TITLE_VOBS;
    step.open = target_open_t::append;
    step.size_bytes = size_bytes;
    step.ranges.push_back(range);
    plan.steps.push_back(std::move(step));
}

void plan_fail_with(plan_t &plan, std::size_t from_step, const std::string &lines) {
    for (std::size_t k = from_step; k < plan.steps.size(); ++k) {
        // A say step prints its text whenever it is reached, so adding the lines there would
        // announce a failure that didn't happen. Elsewhere they are appended, so repeated calls
        // print in call order.
        if (plan.steps[k].action != plan_action_t::say) {
            plan.steps[k].text += lines;
        }
    }
}

int64_t plan_bytes(const plan_t &plan) {
    int64_t bytes = 0;
    for (const plan_step_t &step : plan.steps) {
        if (step.action != plan_action_t::write) {
            continue;
        }
        // A step with ranges is counted by them alone, since size_bytes describes the same data:
        // ranges of 4096 and 6144 bytes add 10240, not 20480.
        if (step.ranges.empty()) {
            bytes += step.size_bytes;
        }
        for (const block_range_t &range : step.ranges) {
            bytes += range.bytes();
        }
    }
    return bytes;
}

bool plan_writes(const plan_t &plan, const video_ts_file_t &file) {
    for (const plan_step_t &step : plan.steps)
        if (step.action == plan_action_t::write && step.file == file)
            return true;
    return false;
}
