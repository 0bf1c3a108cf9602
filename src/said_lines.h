// The lines the program says on standard error while a run keeps its record,
// kept as they are said, so that the record can tell why a run failed. While
// they are kept, stderr is a stream that hands every text on at once to the
// stream it stands in for, unbuffered as that one is.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// What is kept of the lines: the first of them, within this bound.
constexpr std::size_t SAID_LINES_MAX_BYTES = 16 * 1024;

class said_lines_t {
  public:
    said_lines_t() = default;
    ~said_lines_t() { stop(); }
    said_lines_t(const said_lines_t &) = delete;
    said_lines_t &operator=(const said_lines_t &) = delete;

    // From now on stderr's lines are kept too. Where the stream can't be
    // made, nothing is kept and stderr stays as it is.
    void start();

    // Gives stderr back (when nothing has replaced it since start).
    void stop();

    // The text said since start, up to SAID_LINES_MAX_BYTES.
    const std::string &text() const { return text_; }

  private:
    static ssize_t write_on(void *lines, const char *data, std::size_t bytes);
    FILE *stream_ = nullptr; // stands in for stderr
    FILE *saved_ = nullptr;  // the stderr it stands in for
    std::string text_;
};

// Why a failed run failed, from the lines it said: the last line before the
// first of the classic "... faild" lines (the cause said right before the
// mode gave up; that line itself when none came before), else the last
// line, leaving out the notes and hints a run says on its way ("... exists
// will try to over write it.", "Removed ...", "run again with --rescue
// ...", ...). An "Error ... <path>" line gets the system's text of the line
// after it (": No space left on device"). "" when nothing fits.
// Example: said_reason("Title 5 is not on the DVD, which has 1 title\nMirror of title  5 faild\n")
// is "Title 5 is not on the DVD, which has 1 title".
std::string said_reason(const std::string &text);
