/*
 * Copies what goes to stderr into a bounded text, and picks from such a text the line that tells
 * why a run failed. start() puts a cookie stream in stderr's place; what is written to it passes
 * through write_on, which stores it and hands it to the saved stream, until stop() puts that one
 * back. said_reason needs no object and works on the text alone.
 */
#include "said_lines.h"

#include <vector>

namespace {

bool ends_with(const std::string &text, const char *tail) {
    const std::string end(tail);
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool starts_with(const std::string &text, const char *head) { return text.rfind(head, 0) == 0; }

// Lines a run says on its way that are no cause of its end.
bool is_note(const std::string &line) {
    return line.empty() || line.find(" exists will try to over write it.") != std::string::npos ||
           starts_with(line, "Removed ") || line.find(" is no longer in ") != std::string::npos ||
           starts_with(line, "Turncated the end_chapter") ||
           starts_with(line, "No title specified for chapter extraction") ||
           starts_with(line, "run again with --rescue");
}

bool is_failed_line(const std::string &line) { return ends_with(line, "faild"); }

} // namespace

void said_lines_t::start() {
    if (stream_ != nullptr)
        return;
    // The stream keeps this as its cookie, so the object must outlive it.
    FILE *stream = fopencookie(this, "w", {nullptr, write_on, nullptr, nullptr});
    if (stream == nullptr)
        return;
    std::setvbuf(stream, nullptr, _IONBF, 0);
    stream_ = stream;
    saved_ = stderr;
    // glibc's stderr is an ordinary variable, there to be reassigned.
    stderr = stream;
}

void said_lines_t::stop() {
    if (stream_ == nullptr || stderr != stream_)
        return;
    // stderr is given back before the close, so that it does not name a closed stream.
    stderr = saved_;
    std::fclose(stream_);
    stream_ = nullptr;
}

ssize_t said_lines_t::write_on(void *lines, const char *data, std::size_t bytes) {
    auto &said = *static_cast<said_lines_t *>(lines);
    // The test also keeps the subtraction from wrapping. Text past the bound is missing from the
    // record only: it is still passed on below.
    if (said.text_.size() < SAID_LINES_MAX_BYTES)
        said.text_.append(data, std::min(bytes, SAID_LINES_MAX_BYTES - said.text_.size()));
    std::fwrite(data, 1, bytes, said.saved_);
    return static_cast<ssize_t>(bytes);
}

std::string said_reason(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // lines.size() stands for "no cause found".
    std::size_t cause = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (is_note(lines[i]))
            continue;
        // Nothing after the first such line is looked at, and it is the cause itself only when no
        // other line came before it.
        if (is_failed_line(lines[i])) {
            if (cause == lines.size())
                cause = i;
            break;
        }
        cause = i;
    }
    if (cause == lines.size())
        return "";
    // The chosen line can be either half of a pair. With "Error writing X" and then "No space left
    // on device" as the last lines, the second is chosen and the first is put before it: "Error
    // writing X: No space left on device". An "Error" line that already has a colon is not joined
    // this way.
    std::string reason = lines[cause];
    // "Error writing <path>" and the like give the system's text on the next line.
    if ((starts_with(reason, "Error ") || starts_with(reason, "Can't ")) &&
        cause + 1 < lines.size() && !is_note(lines[cause + 1]) && !is_failed_line(lines[cause + 1]))
        reason += ": " + lines[cause + 1];
    else if (cause > 0 && !is_note(lines[cause - 1]) && starts_with(lines[cause - 1], "Error ") &&
             lines[cause - 1].find(':') == std::string::npos)
        reason = lines[cause - 1] + ": " + reason;
    return reason;
}
