/*
 * Builds a DVD tree and its ISO image from a disc plan by running ffmpeg, spumux, dvdauthor and
 * genisoimage. author_disc takes a lock and returns early when the directory's plan.txt matches
 * the plan; otherwise author_into works in a temporary directory that is renamed into place at the
 * end. Making the dvdauthor XML also makes the clips it names. Clips are kept under a name that
 * spells out their parameters, and are likewise built under another name and renamed, so that a
 * final name means a finished build. Failures are thrown as std::runtime_error.
 */
#include "author.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

#include "subprocess.h"

namespace fs = std::filesystem;

namespace discs {

namespace {

// Raised whenever the tools are called differently, so that the discs and
// clips kept from an older way are authored again.
const std::string RECIPE = "r3";

// What dir/plan.txt holds for a disc of plan.
std::string stamp_of(const disc_plan_t &plan) {
    // author_disc compares this text with plan.txt as a whole, so a change in the form of
    // plan_text makes kept discs stale just as a new recipe does.
    return "# authored by disc_author, recipe " + RECIPE + "\n" + plan_text(plan);
}

[[noreturn]] void fail(const std::string &what) { throw std::runtime_error(what); }

// Takes the error as an argument because building the text of what may change errno.
[[noreturn]] void fail_errno(const std::string &what, int error) {
    fail(what + ": " + std::strerror(error));
}

// Holds an exclusive flock on a lock file for its lifetime; every process
// building the same thing queues here.
class file_lock {
  public:
    explicit file_lock(const std::string &path) {
        // With O_CLOEXEC the tools started under the lock don't inherit the descriptor; a flock
        // lasts until every copy of its descriptor is closed.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0)
            fail_errno("cannot open lock file " + path, errno);
        // Waits until the lock is free; a signal may break the wait, which is then taken up again.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                // The destructor does not run for an object whose constructor throws, so the
                // descriptor is closed here, with errno saved from that close.
                const int error = errno;
                ::close(fd_);
                fail_errno("cannot lock " + path, error);
            }
        }
    }
    // Closing releases the lock. The file itself stays: if it were removed, two processes could
    // each lock a different file of the same name.
    ~file_lock() { ::close(fd_); }
    file_lock(const file_lock &) = delete;
    file_lock &operator=(const file_lock &) = delete;

  private:
    int fd_ = -1;
};

// Cuts by bytes, so the first line kept may be a partial one: tail_of("abcdef", 4) is "...\ncdef".
std::string tail_of(const std::string &text, std::size_t bytes) {
    return text.size() <= bytes ? text : "...\n" + text.substr(text.size() - bytes);
}

// Runs one tool to its end and throws unless its status is 0. The message joins the arguments with
// plain spaces, without quoting, and ends with the last 6000 bytes of the log.
void run_tool(const std::vector<std::string> &argv, const std::vector<std::string> &env,
              const std::string &log_path) {
    spawn_t plan;
    plan.argv = argv;
    plan.env = env;
    plan.out_path = log_path;
    int error = 0;
    const int status = spawn_wait(plan, &error);
    if (status == 0)
        return;
    std::string command;
    for (const auto &a : argv)
        command += (command.empty() ? "" : " ") + a;
    std::string message = command + "\nexited with status " + std::to_string(status);
    if (error != 0)
        message += " (" + std::string(std::strerror(error)) + ")";
    message += "\nlog " + log_path + ":\n" + tail_of(slurp(log_path), 6000);
    fail(message);
}

// Three decimals, always. As clip_key uses this form too, lengths that differ by less than it
// shows share a clip: 12.0 and 12.0004 are both "12.000".
std::string number(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", value);
    return buf;
}

// dvdauthor's time form: h:mm:ss.fff
std::string dvd_time(double seconds) {
    // Rounding to whole milliseconds comes before the split, so that a carry reaches the minutes:
    // 59.9996 gives 60000 and "0:01:00.000", not 60 seconds.
    const auto millis = static_cast<long long>(std::llround(seconds * 1000.0));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld.%03lld", millis / 3600000,
                  millis / 60000 % 60, millis / 1000 % 60, millis % 1000);
    return buf;
}

// Serves element text and attribute values alike, hence the quotes.
std::string xml_escape(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void write_text(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test, so that an error in writing out the last buffered bytes is seen as
    // well.
    out.close();
    if (!out)
        fail("cannot write " + path);
}

// Has to name everything that changes a clip's bytes, or make_clip would return a kept clip of
// other parameters. A menu's key leaves out length and audio, which make_clip fixes for menus.
// Example: 12 seconds of NTSC at 4:3 with 2 and 6 channels is "r3-clip-ntsc-4x3-12.000s-a26".
std::string clip_key(const clip_t &clip, bool menu) {
    std::string key = RECIPE + (menu ? "-menu-" : "-clip-");
    key += clip.pal ? "pal-" : "ntsc-";
    key += clip.widescreen ? "16x9" : "4x3";
    if (!menu) {
        key += "-" + number(clip.seconds) + "s-a";
        for (int channels : clip.audio_channels)
            key += std::to_string(channels);
    }
    return key;
}

// The MPEG program stream for a title set's titles (or, with menu, the short
// clip its menus play), made once per parameter set and kept in dir.
std::string make_clip(const clip_t &clip, bool menu, const std::string &dir) {
    fs::create_directories(dir);
    const std::string key = clip_key(clip, menu);
    const std::string path = dir + "/" + key + ".mpg";
    // Taken before the look for the file: a second process waits here and then finds the clip the
    // first one made.
    file_lock lock(dir + "/" + key + ".lock");
    if (fs::exists(path))
        return path;

    const double seconds = menu ? 1.0 : clip.seconds;
    const std::vector<int> channels = menu ? std::vector<int>{2} : clip.audio_channels;
    const std::string size = clip.pal ? "720x576" : "720x480";
    const std::string rate = clip.pal ? "25" : "30000/1001";
    const std::string duration = number(seconds);
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                                  "-y",     "-f",       "lavfi",        "-i"};
    argv.push_back(std::string(menu ? "smptebars" : "testsrc") + "=size=" + size + ":rate=" + rate +
                   ":duration=" + duration);
    // Tones and seeded noise: a plan always makes the same bytes.
    for (std::size_t i = 0; i < channels.size(); ++i) {
        argv.insert(argv.end(), {"-f", "lavfi", "-i"});
        // Even streams get a tone (stream 0 at 440 Hz, stream 2 at 660 Hz), odd ones noise seeded
        // with their index, so neighbouring streams can be told apart.
        if (i % 2 == 0)
            argv.push_back("sine=frequency=" + std::to_string(440 + 110 * i) +
                           ":sample_rate=48000:duration=" + duration);
        else
            argv.push_back("anoisesrc=amplitude=0.1:seed=" + std::to_string(i) +
                           ":sample_rate=48000:duration=" + duration);
    }
    // Input 0 is the picture, so audio stream i comes from input i + 1. Without the maps ffmpeg
    // would pick a single audio stream.
    argv.insert(argv.end(), {"-map", "0:v"});
    for (std::size_t i = 0; i < channels.size(); ++i)
        argv.insert(argv.end(), {"-map", std::to_string(i + 1) + ":a"});
    argv.insert(argv.end(), {"-target", clip.pal ? "pal-dvd" : "ntsc-dvd", "-aspect",
                             clip.widescreen ? "16:9" : "4:3"});
    // Short groups of pictures put chapter marks close to where they are asked for.
    argv.insert(argv.end(), {"-g", clip.pal ? "5" : "15"});
    // The MPEG-2 encoder's bytes depend on its thread count, which by default
    // follows the machine's cores: a fixed count gives every machine the same
    // cell sizes (16 is what a machine of 15 or more cores chooses).
    argv.insert(argv.end(), {"-threads", "16"});
    for (std::size_t i = 0; i < channels.size(); ++i)
        argv.insert(argv.end(), {"-ac:a:" + std::to_string(i), std::to_string(channels[i])});
    // The partial file lies in the same directory, so the rename swaps it in as one step. One left
    // by a broken run is overwritten, thanks to -y and the lock.
    const std::string partial = dir + "/" + key + ".partial.mpg";
    argv.insert(argv.end(), {"-f", "dvd", partial});
    run_tool(argv, {}, dir + "/" + key + ".log");
    fs::rename(partial, path);
    return path;
}

// The menu clip with count buttons laid over it (spumux: one highlight
// picture, a box a button), made once per parameter set and kept in dir.
std::string make_button_menu(const clip_t &clip, int count, const std::string &dir) {
    // make_clip has released its own lock when it returns, so two locks are not held at once here.
    const std::string menu = make_clip(clip, true, dir);
    const std::string key = clip_key(clip, true) + "-buttons-" + std::to_string(count);
    const std::string path = dir + "/" + key + ".mpg";
    file_lock lock(dir + "/" + key + ".lock");
    if (fs::exists(path))
        return path;
    // The format comes before the boxes, so that they are drawn on a picture with an alpha channel
    // and the rest stays transparent.
    std::string boxes = "format=rgba";
    std::string buttons;
    for (int b = 0; b < count; ++b) {
        const int y = 100 + 100 * b;
        boxes += ",drawbox=x=100:y=" + std::to_string(y) + ":w=200:h=60:color=red@1:t=fill";
        buttons += "<button name=\"b" + std::to_string(b + 1) + "\" x0=\"100\" y0=\"" +
                   std::to_string(y) + "\" x1=\"300\" y1=\"" + std::to_string(y + 60) + "\"/>\n";
    }
    const std::string png = dir + "/" + key + ".png";
    run_tool(
        {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
         std::string("color=c=black@0.0:size=") + (clip.pal ? "720x576" : "720x480") + "," + boxes,
         "-frames:v", "1", png},
        {}, dir + "/" + key + ".png.log");
    const std::string xml = dir + "/" + key + ".xml";
    write_text(xml, "<subpictures><stream><spu force=\"yes\" start=\"00:00:00.00\" highlight=\"" +
                        xml_escape(png) + "\">\n" + buttons + "</spu></stream></subpictures>\n");
    const std::string partial = dir + "/" + key + ".partial.mpg";
    spawn_t plan;
    // spumux reads the clip from standard input, which the shell redirects. The paths are passed
    // as $0 and $1, so the shell does not parse what is in them, and exec makes the status that of
    // spumux.
    plan.argv = {"sh", "-c", "exec spumux -m dvd \"$0\" < \"$1\"", xml, menu};
    plan.env = {"VIDEO_FORMAT=" + std::string(clip.pal ? "PAL" : "NTSC")};
    // Standard output is the finished stream itself, so the messages need a file of their own.
    plan.out_path = partial;
    plan.err_path = dir + "/" + key + ".log";
    int error = 0;
    if (spawn_wait(plan, &error) != 0)
        fail("spumux failed; log " + plan.err_path + ":\n" + tail_of(slurp(plan.err_path), 4000));
    fs::rename(partial, path);
    return path;
}

// Sub-picture stream i takes entry i. There are 32, the most a DVD title can have, and disc_xml
// indexes them without a test, so a plan's sub_pictures must stay within that.
const char *const SUB_PICTURE_LANGS[] = {
    "en", "fr", "de", "es", "it", "nl", "sv", "no", "da", "fi", "pt", "pl", "cs", "hu", "el", "ru",
    "ja", "zh", "ko", "ar", "he", "tr", "is", "ga", "ca", "eu", "gl", "hr", "sk", "sl", "ro", "bg"};

// One <vob> per repeat of the clip; the title's marks fall into the repeat
// that plays at that time. A repeat that starts without a mark continues the
// chapter before it, which needs explicit cells.
std::string title_xml(const title_plan_t &title, const chain_commands_t &commands,
                      const clip_t &clip, const std::string &file) {
    std::string xml = "   <pgc>\n";
    if (!commands.pre.empty())
        xml += "    <pre>" + xml_escape(commands.pre) + "</pre>\n";
    for (int k = 0; k < title.clip_repeats; ++k) {
        // The first second a cell of its own, whose command runs at its end.
        if (k == 0 && !commands.first_cell.empty()) {
            // The second cell has no end and runs to the end of the clip; chapter and program 0
            // keep it in the chapter of the first. Marks of title.chapters that fall into this
            // repeat are not used.
            xml += "    <vob file=\"" + xml_escape(file) +
                   "\">\n     <cell start=\"0:00:00.000\" " + "end=\"0:00:01.000\" chapter=\"1\">" +
                   xml_escape(commands.first_cell) +
                   "</cell>\n     <cell start=\"0:00:01.000\" chapter=\"0\" program=\"0\"/>\n" +
                   "    </vob>\n";
            continue;
        }
        const double start = clip.seconds * k;
        std::vector<double> local;
        // Picks the marks of this repeat and makes them relative to its start: with clips of 12
        // seconds, repeat 1 takes 12 and 20 as 0 and 8. The tolerance is for products that miss
        // the mark: 0.1 * 3 is slightly above 0.3, which still belongs to repeat 3 and not to
        // repeat 2. The max then makes it exactly 0.0, as the comparison below needs.
        for (double mark : title.chapters)
            if (mark >= start - 1e-9 && mark < start + clip.seconds - 1e-9)
                local.push_back(std::max(0.0, mark - start));
        xml += "    <vob file=\"" + xml_escape(file) + "\"";
        // Looks at the first mark only, so the chapters have to be in ascending order.
        if (!local.empty() && local[0] == 0.0) {
            std::string marks;
            for (double mark : local)
                marks += (marks.empty() ? "" : ",") + dvd_time(mark);
            xml += " chapters=\"" + marks + "\"/>\n";
            continue;
        }
        xml += ">\n";
        // A mark 5 seconds into the clip gives the bounds 0 and 5: a cell from 0 to 5 that
        // continues the chapter before, then one from 5 that starts a chapter and, having no end,
        // runs to the clip's end. Without marks there is one continuing cell.
        std::vector<double> bounds{0.0};
        bounds.insert(bounds.end(), local.begin(), local.end());
        for (std::size_t i = 0; i < bounds.size(); ++i) {
            const bool mark = i > 0;
            xml += "     <cell start=\"" + dvd_time(bounds[i]) + "\"";
            if (i + 1 < bounds.size())
                xml += " end=\"" + dvd_time(bounds[i + 1]) + "\"";
            xml += mark ? " chapter=\"1\"/>\n" : " chapter=\"0\" program=\"0\"/>\n";
        }
        xml += "    </vob>\n";
    }
    if (!commands.post.empty())
        xml += "    <post>" + xml_escape(commands.post) + "</post>\n";
    return xml + "   </pgc>\n";
}

std::string disc_xml(const disc_plan_t &plan, const std::string &dest,
                     const std::string &clips_dir) {
    std::string xml = "<dvdauthor dest=\"" + xml_escape(dest) + "\">\n";
    std::string fpc;
    // "-" writes an empty first-play chain, while an empty string writes no such element at all.
    if (plan.first_play == "-")
        fpc = "  <fpc></fpc>\n";
    else if (!plan.first_play.empty())
        fpc = "  <fpc>" + xml_escape(plan.first_play) + "</fpc>\n";
    // The disc's menu is made from the clip of the first title set, so the plan needs at least one
    // set.
    if (plan.vmg_menu && !plan.menu_buttons.empty()) {
        const int count = static_cast<int>(plan.menu_buttons.size());
        const std::string menu = make_button_menu(plan.title_sets[0].clip, count, clips_dir);
        // The player's button register holds the button number times 1024: a default of 2 is
        // written as 2048.
        xml += " <vmgm>\n" + fpc + "  <menus>\n   <pgc entry=\"title\">\n    <pre>button = " +
               std::to_string(plan.menu_default * 1024) + ";</pre>\n";
        // The names b1, b2 and so on must be those make_button_menu gave its buttons, as dvdauthor
        // matches them by name.
        for (int b = 0; b < count; ++b)
            xml += "    <button name=\"b" + std::to_string(b + 1) + "\">" +
                   xml_escape(plan.menu_buttons[static_cast<std::size_t>(b)]) + "</button>\n";
        // The endless pause holds the menu until a button is chosen; the menu without buttons
        // jumps to title 1 after its clip.
        xml += "    <vob file=\"" + xml_escape(menu) +
               "\" pause=\"inf\"/>\n   </pgc>\n  </menus>\n"
               " </vmgm>\n";
    } else if (plan.vmg_menu) {
        const std::string menu = make_clip(plan.title_sets[0].clip, true, clips_dir);
        xml += " <vmgm>\n" + fpc + "  <menus>\n   <pgc entry=\"title\">\n    <vob file=\"" +
               xml_escape(menu) +
               "\"/>\n    <post>jump title 1;</post>\n   </pgc>\n  </menus>\n"
               " </vmgm>\n";
    } else if (!fpc.empty()) {
        xml += " <vmgm>\n" + fpc + " </vmgm>\n";
    } else {
        xml += " <vmgm/>\n";
    }
    for (const auto &ts : plan.title_sets) {
        xml += " <titleset>\n";
        if (ts.menu) {
            const std::string menu = make_clip(ts.clip, true, clips_dir);
            xml += "  <menus>\n   <pgc entry=\"root\">\n    <vob file=\"" + xml_escape(menu) +
                   "\"/>\n    <post>jump title 1;</post>\n   </pgc>\n  </menus>\n";
        }
        xml += "  <titles>\n";
        // An empty language still writes its element, so that the streams after it keep their
        // places.
        for (const std::string &lang : ts.clip.audio_languages)
            xml += lang.empty() ? "   <audio/>\n" : "   <audio lang=\"" + lang + "\"/>\n";
        for (int i = 0; i < ts.clip.sub_pictures; ++i)
            xml += "   <subpicture lang=\"" + std::string(SUB_PICTURE_LANGS[i]) + "\"/>\n";
        // All titles of a set play this one clip, each with its own repeats and marks.
        const std::string clip = make_clip(ts.clip, false, clips_dir);
        // commands may be shorter than titles; a title beyond its end gets empty commands.
        for (std::size_t i = 0; i < ts.titles.size(); ++i)
            xml += title_xml(ts.titles[i],
                             i < ts.commands.size() ? ts.commands[i] : chain_commands_t{}, ts.clip,
                             clip);
        xml += "  </titles>\n </titleset>\n";
    }
    return xml + "</dvdauthor>\n";
}

// The disc in dir, which the caller made empty.
void author_into(const disc_plan_t &plan, const std::string &dir, const std::string &clips_dir) {
    const std::string root = dir + "/root";
    const std::string xml_path = dir + "/disc.xml";
    // disc_xml runs ffmpeg and spumux on the way, so the clips exist by the time dvdauthor reads
    // the XML.
    write_text(xml_path, disc_xml(plan, root, clips_dir));
    const std::string format = plan.title_sets[0].clip.pal ? "PAL" : "NTSC";
    run_tool({"dvdauthor", "-x", xml_path}, {"VIDEO_FORMAT=" + format}, dir + "/dvdauthor.log");

    // A disc without a menu simply lacks the menu VOB.
    const std::string video_ts = root + "/VIDEO_TS";
    if (!plan.vmg_menu && fs::exists(video_ts + "/VIDEO_TS.VOB"))
        fail("dvdauthor wrote VIDEO_TS.VOB for " + plan.name + " without a menu");
    for (std::size_t i = 0; i < plan.title_sets.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/VTS_%02zu_0.VOB", i + 1);
        // Index 0 is VTS_01_0.VOB. A menu VOB that is there without being planned fails just as a
        // missing one does.
        if (fs::exists(video_ts + name) != plan.title_sets[i].menu)
            fail("dvdauthor's title-set menu VOB does not match the plan of " + plan.name);
    }
    run_tool(
        {"genisoimage", "-quiet", "-dvd-video", "-V", plan.label, "-o", dir + "/disc.iso", root},
        {}, dir + "/genisoimage.log");
    // Written last, because author_disc takes a matching plan.txt as the sign of a finished disc.
    write_text(dir + "/plan.txt", stamp_of(plan));
}

} // namespace

void author_disc(const disc_plan_t &plan, const std::string &dir, const std::string &clips_dir) {
    check_plan(plan);
    const fs::path path = fs::absolute(dir).lexically_normal();
    const std::string parent = path.parent_path().string();
    const std::string base = path.filename().string();
    // A path that ends in a slash has an empty last part and is refused here too.
    if (base.empty() || base == "." || base == "..")
        fail("author_disc: not a directory name: " + dir);
    fs::create_directories(parent);
    const std::string stamp = stamp_of(plan);
    // The lock file lies beside the directory, not in it, since the directory is removed and
    // replaced while the lock is held.
    file_lock lock(parent + "/" + base + ".lock");
    if (fs::exists(path)) {
        if (slurp(path.string() + "/plan.txt") == stamp)
            return;
        // Guards against a wrong path: a directory that holds files but no plan.txt is not
        // deleted. An empty one, or a disc of another plan, is replaced.
        if (!fs::exists(path.string() + "/plan.txt") && !fs::is_empty(path))
            fail("author_disc: " + path.string() + " holds something other than a disc");
        fs::remove_all(path);
    }
    // Made in the same parent, so that the final rename stays within one file system. mkdtemp
    // writes the name it chose into temp itself.
    std::string temp = parent + "/." + base + "-XXXXXX";
    if (mkdtemp(temp.data()) == nullptr)
        fail_errno("cannot make a directory in " + parent, errno);
    try {
        // Without a clips_dir the clips are made inside the disc's directory and move with it.
        author_into(plan, temp, clips_dir.empty() ? temp + "/clips" : clips_dir);
    } catch (const std::runtime_error &e) {
        fail(std::string(e.what()) + "\n(the failed attempt is kept in " + temp + ")");
    }
    // mkdtemp makes the directory for its owner alone; this lets others read the finished disc.
    fs::permissions(temp,
                    fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    fs::perm_options::add);
    // disc.xml and the logs go on naming the temporary path after this.
    fs::rename(temp, path);
}

void write_image(const std::string &root, const std::string &label, const std::string &image,
                 const std::string &log_path, bool udf_only) {
    if (!udf_only) {
        // A tree that fails with -dvd-video is tried once more as plain UDF, and only a failure of
        // that second run is thrown. Its log gets the suffix .udf, so the first run's log is kept.
        try {
            run_tool({"genisoimage", "-quiet", "-dvd-video", "-V", label, "-o", image, root}, {},
                     log_path);
            return;
        } catch (const std::runtime_error &) {
        }
    }
    run_tool({"genisoimage", "-quiet", "-udf", "-V", label, "-o", image, root}, {},
             udf_only ? log_path : log_path + ".udf");
}

} // namespace discs
