#include "disc_builder.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

#include "run.h"
#include "subprocess.h"

namespace fs = std::filesystem;

namespace discs {

namespace {

const std::uint64_t BLOCK_BYTES = 2048;

std::string cache_root() { return DISCVAULT_DISC_CACHE; }

[[noreturn]] void fail(const std::string &what) { throw std::runtime_error(what); }

[[noreturn]] void fail_errno(const std::string &what, int error) {
    fail(what + ": " + std::strerror(error));
}

// Holds an exclusive flock on a lock file for its lifetime; every test
// process building the same thing queues here.
class file_lock {
  public:
    explicit file_lock(const std::string &path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0)
            fail_errno("cannot open lock file " + path, errno);
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int error = errno;
                ::close(fd_);
                fail_errno("cannot lock " + path, error);
            }
        }
    }
    ~file_lock() { ::close(fd_); }
    file_lock(const file_lock &) = delete;
    file_lock &operator=(const file_lock &) = delete;

  private:
    int fd_ = -1;
};

std::string tail_of(const std::string &text, std::size_t bytes) {
    return text.size() <= bytes ? text : "...\n" + text.substr(text.size() - bytes);
}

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

std::string number(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", value);
    return buf;
}

// dvdauthor's time form: h:mm:ss.fff
std::string dvd_time(double seconds) {
    const auto millis = static_cast<long long>(std::llround(seconds * 1000.0));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld.%03lld", millis / 3600000,
                  millis / 60000 % 60, millis / 1000 % 60, millis % 1000);
    return buf;
}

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
    out.close();
    if (!out)
        fail("cannot write " + path);
}

void check_clip(const clip_t &clip) {
    if (!(clip.seconds > 0.0 && clip.seconds <= 600.0))
        fail("clip length out of range: " + number(clip.seconds));
    if (clip.audio_channels.size() > 8)
        fail("a title set holds at most 8 audio streams");
    for (int channels : clip.audio_channels)
        if (channels < 1 || channels > 6)
            fail("audio channel count out of range: " + std::to_string(channels));
    if (clip.sub_pictures < 0 || clip.sub_pictures > 32)
        fail("sub-picture stream count out of range: " + std::to_string(clip.sub_pictures));
}

std::string clip_key(const clip_t &clip, bool menu) {
    std::string key = menu ? "menu-" : "clip-";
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
// clip its menus play), made once per parameter set and kept in the cache.
std::string make_clip(const clip_t &clip, bool menu) {
    const std::string dir = cache_root() + "/clips";
    fs::create_directories(dir);
    const std::string key = clip_key(clip, menu);
    const std::string path = dir + "/" + key + ".mpg";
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
    for (std::size_t i = 0; i < channels.size(); ++i) {
        argv.insert(argv.end(), {"-f", "lavfi", "-i"});
        if (i % 2 == 0)
            argv.push_back("sine=frequency=" + std::to_string(440 + 110 * i) +
                           ":sample_rate=48000:duration=" + duration);
        else
            argv.push_back("anoisesrc=amplitude=0.1:sample_rate=48000:duration=" + duration);
    }
    argv.insert(argv.end(), {"-map", "0:v"});
    for (std::size_t i = 0; i < channels.size(); ++i)
        argv.insert(argv.end(), {"-map", std::to_string(i + 1) + ":a"});
    argv.insert(argv.end(), {"-target", clip.pal ? "pal-dvd" : "ntsc-dvd", "-aspect",
                             clip.widescreen ? "16:9" : "4:3"});
    // Short groups of pictures put chapter marks close to where they are asked for.
    argv.insert(argv.end(), {"-g", clip.pal ? "5" : "15"});
    for (std::size_t i = 0; i < channels.size(); ++i)
        argv.insert(argv.end(), {"-ac:a:" + std::to_string(i), std::to_string(channels[i])});
    const std::string partial = dir + "/" + key + ".partial.mpg";
    argv.insert(argv.end(), {"-f", "dvd", partial});
    run_tool(argv, {}, dir + "/" + key + ".log");
    fs::rename(partial, path);
    return path;
}

void check_plan(const disc_plan_t &plan) {
    if (plan.name.empty() || plan.name.find('/') != std::string::npos || plan.name[0] == '.')
        fail("disc name must be a plain file name: '" + plan.name + "'");
    if (plan.title_sets.empty() || plan.title_sets.size() > 99)
        fail("disc " + plan.name + ": 1 to 99 title sets");
    for (const auto &ts : plan.title_sets) {
        check_clip(ts.clip);
        if (ts.titles.empty())
            fail("disc " + plan.name + ": a title set needs a title");
        for (const auto &title : ts.titles) {
            if (title.clip_repeats < 1)
                fail("disc " + plan.name + ": clip_repeats must be at least 1");
            if (title.chapters.empty() || title.chapters[0] != 0.0)
                fail("disc " + plan.name + ": chapter marks must start at 0");
            for (std::size_t i = 1; i < title.chapters.size(); ++i)
                if (!(title.chapters[i] > title.chapters[i - 1]) ||
                    title.chapters[i] >= ts.clip.seconds * title.clip_repeats)
                    fail("disc " + plan.name +
                         ": chapter marks must rise and stay inside the title");
        }
    }
}

// Everything that shapes the disc; a cached disc whose description differs
// was built from an older plan of the same name and is rebuilt.
std::string describe(const disc_plan_t &plan) {
    std::ostringstream out;
    out << "name=" << plan.name << "\nlabel=" << plan.label << "\nvmg_menu=" << plan.vmg_menu
        << "\n";
    for (const auto &ts : plan.title_sets) {
        out << "title_set seconds=" << number(ts.clip.seconds) << " wide=" << ts.clip.widescreen
            << " pal=" << ts.clip.pal << " sub_pictures=" << ts.clip.sub_pictures
            << " menu=" << ts.menu << " audio=";
        for (int channels : ts.clip.audio_channels)
            out << channels << ",";
        out << "\n";
        for (const auto &title : ts.titles) {
            out << "  title repeats=" << title.clip_repeats << " chapters=";
            for (double mark : title.chapters)
                out << number(mark) << ",";
            out << "\n";
        }
    }
    return out.str();
}

const char *const SUB_PICTURE_LANGS[] = {
    "en", "fr", "de", "es", "it", "nl", "sv", "no", "da", "fi", "pt", "pl", "cs", "hu", "el", "ru",
    "ja", "zh", "ko", "ar", "he", "tr", "is", "ga", "ca", "eu", "gl", "hr", "sk", "sl", "ro", "bg"};

// One <vob> per repeat of the clip; the title's marks fall into the repeat
// that plays at that time. A repeat that starts without a mark continues the
// chapter before it, which needs explicit cells.
std::string title_xml(const title_plan_t &title, const clip_t &clip, const std::string &file) {
    std::string xml = "   <pgc>\n";
    for (int k = 0; k < title.clip_repeats; ++k) {
        const double start = clip.seconds * k;
        std::vector<double> local;
        for (double mark : title.chapters)
            if (mark >= start - 1e-9 && mark < start + clip.seconds - 1e-9)
                local.push_back(std::max(0.0, mark - start));
        xml += "    <vob file=\"" + xml_escape(file) + "\"";
        if (!local.empty() && local[0] == 0.0) {
            std::string marks;
            for (double mark : local)
                marks += (marks.empty() ? "" : ",") + dvd_time(mark);
            xml += " chapters=\"" + marks + "\"/>\n";
            continue;
        }
        xml += ">\n";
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
    return xml + "   </pgc>\n";
}

std::string disc_xml(const disc_plan_t &plan, const std::string &dest) {
    std::string xml = "<dvdauthor dest=\"" + xml_escape(dest) + "\">\n";
    if (plan.vmg_menu) {
        const std::string menu = make_clip(plan.title_sets[0].clip, true);
        xml += " <vmgm>\n  <menus>\n   <pgc entry=\"title\">\n    <vob file=\"" + xml_escape(menu) +
               "\"/>\n    <post>jump title 1;</post>\n   </pgc>\n  </menus>\n"
               " </vmgm>\n";
    } else {
        xml += " <vmgm/>\n";
    }
    for (const auto &ts : plan.title_sets) {
        xml += " <titleset>\n";
        if (ts.menu) {
            const std::string menu = make_clip(ts.clip, true);
            xml += "  <menus>\n   <pgc entry=\"root\">\n    <vob file=\"" + xml_escape(menu) +
                   "\"/>\n    <post>jump title 1;</post>\n   </pgc>\n  </menus>\n";
        }
        xml += "  <titles>\n";
        for (int i = 0; i < ts.clip.sub_pictures; ++i)
            xml += "   <subpicture lang=\"" + std::string(SUB_PICTURE_LANGS[i]) + "\"/>\n";
        const std::string clip = make_clip(ts.clip, false);
        for (const auto &title : ts.titles)
            xml += title_xml(title, ts.clip, clip);
        xml += "  </titles>\n </titleset>\n";
    }
    return xml + "</dvdauthor>\n";
}

std::string image_name(const std::string &root) {
    return fs::path(root).parent_path().string() + "/" + fs::path(root).filename().string() +
           ".iso";
}

// genisoimage -dvd-video insists on a tree it can lay out as a player
// expects; altered trees fall back to plain UDF, which libdvdread reads too.
std::string write_image(const std::string &root, const std::string &label,
                        const std::string &log_path) {
    const std::string image = image_name(root);
    try {
        run_tool({"genisoimage", "-quiet", "-dvd-video", "-V", label, "-o", image, root}, {},
                 log_path);
    } catch (const std::runtime_error &) {
        run_tool({"genisoimage", "-quiet", "-udf", "-V", label, "-o", image, root}, {},
                 log_path + ".udf");
    }
    return image;
}

void author(const disc_plan_t &plan, const std::string &dir) {
    const std::string root = dir + "/root";
    const std::string xml_path = dir + "/disc.xml";
    write_text(xml_path, disc_xml(plan, root));
    const std::string format = plan.title_sets[0].clip.pal ? "PAL" : "NTSC";
    run_tool({"dvdauthor", "-x", xml_path}, {"VIDEO_FORMAT=" + format}, dir + "/dvdauthor.log");

    // A disc without a menu simply lacks the menu VOB.
    const std::string video_ts = root + "/VIDEO_TS";
    if (!plan.vmg_menu && fs::exists(video_ts + "/VIDEO_TS.VOB"))
        fail("dvdauthor wrote VIDEO_TS.VOB for " + plan.name + " without a menu");
    for (std::size_t i = 0; i < plan.title_sets.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/VTS_%02zu_0.VOB", i + 1);
        if (fs::exists(video_ts + name) != plan.title_sets[i].menu)
            fail("dvdauthor's title-set menu VOB does not match the plan of " + plan.name);
    }
    run_tool(
        {"genisoimage", "-quiet", "-dvd-video", "-V", plan.label, "-o", dir + "/disc.iso", root},
        {}, dir + "/genisoimage.log");
    write_text(dir + "/plan.txt", describe(plan));
}

std::string vts_name(int title_set, int part) {
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", title_set, part);
    return name;
}

std::string file_in(const std::string &root, const std::string &name) {
    return root + "/VIDEO_TS/" + name;
}

} // namespace

const disc_t &build_disc(const disc_plan_t &plan) {
    static std::mutex mutex;
    static std::map<std::string, std::pair<std::string, std::unique_ptr<disc_t>>> built;
    std::lock_guard<std::mutex> guard(mutex);
    const std::string description = describe(plan);
    if (auto it = built.find(plan.name); it != built.end()) {
        if (it->second.first != description)
            fail("two different discs are named " + plan.name);
        return *it->second.second;
    }

    check_plan(plan);
    const std::string cache = cache_root();
    fs::create_directories(cache);
    const std::string dir = cache + "/" + plan.name;
    {
        file_lock lock(cache + "/" + plan.name + ".lock");
        if (fs::exists(dir) && slurp(dir + "/plan.txt") != description)
            fs::remove_all(dir);
        if (!fs::exists(dir)) {
            std::string temp = cache + "/." + plan.name + "-XXXXXX";
            if (mkdtemp(temp.data()) == nullptr)
                fail_errno("cannot make a directory in " + cache, errno);
            // A failed attempt stays beside the cache for a look at its logs.
            author(plan, temp);
            fs::permissions(temp,
                            fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec,
                            fs::perm_options::add);
            fs::rename(temp, dir);
        }
    }
    auto disc = std::make_unique<disc_t>();
    disc->root = dir + "/root";
    disc->image = dir + "/disc.iso";
    return *built.emplace(plan.name, std::make_pair(description, std::move(disc)))
                .first->second.second;
}

const disc_t &sample_disc() {
    disc_plan_t plan;
    plan.name = "sample";
    plan.label = "SAMPLE";
    plan.vmg_menu = true;
    title_set_plan_t ts;
    ts.clip.seconds = 3.0;
    ts.clip.widescreen = true;
    ts.clip.audio_channels = {2, 6};
    ts.titles = {title_plan_t{{0.0, 1.0, 2.0}, 1}};
    ts.menu = true;
    plan.title_sets = {ts};
    return build_disc(plan);
}

std::string copy_tree(const disc_t &disc, scratch_life_t life) {
    const std::string root = make_temp_dir("tree", life) + "/root";
    fs::copy(disc.root, root, fs::copy_options::recursive);
    for (const auto &entry : fs::recursive_directory_iterator(root))
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add);
    return root;
}

void remove_file(const std::string &root, const std::string &name) {
    const std::string path = file_in(root, name);
    if (::unlink(path.c_str()) != 0)
        fail_errno("remove_file " + path, errno);
}

void resize_file(const std::string &root, const std::string &name, std::uint64_t bytes) {
    const std::string path = file_in(root, name);
    if (::truncate(path.c_str(), static_cast<off_t>(bytes)) != 0)
        fail_errno("resize_file " + path, errno);
}

void split_vob(const std::string &root, int title_set, int vob, std::uint64_t at_block) {
    if (title_set < 1 || title_set > 99 || vob < 1 || vob > 9)
        fail("split_vob: no such VOB");
    const std::string path = file_in(root, vts_name(title_set, vob));
    std::error_code ec;
    const std::uint64_t size = fs::file_size(path, ec);
    if (ec)
        fail("split_vob: " + path + ": " + ec.message());
    const std::uint64_t at_bytes = at_block * BLOCK_BYTES;
    if (at_bytes > size)
        fail("split_vob: block " + std::to_string(at_block) + " is past the end of " + path);
    int last = vob;
    while (last < 9 && fs::exists(file_in(root, vts_name(title_set, last + 1))))
        ++last;
    if (last == 9)
        fail("split_vob: no part number left after " + vts_name(title_set, 9));
    for (int part = last; part > vob; --part)
        fs::rename(file_in(root, vts_name(title_set, part)),
                   file_in(root, vts_name(title_set, part + 1)));

    const std::string next = file_in(root, vts_name(title_set, vob + 1));
    {
        std::ifstream in(path, std::ios::binary);
        std::ofstream out(next, std::ios::binary | std::ios::trunc);
        in.seekg(static_cast<std::streamoff>(at_bytes));
        std::vector<char> buffer(1 << 20);
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            out.write(buffer.data(), in.gcount());
        }
        out.close();
        if (!out || in.bad())
            fail("split_vob: cannot write " + next);
    }
    resize_file(root, vts_name(title_set, vob), at_bytes);
}

void patch_bytes(const std::string &root, const std::string &name, std::uint64_t offset,
                 const std::vector<std::uint8_t> &bytes) {
    const std::string path = file_in(root, name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        fail_errno("patch_bytes " + path, errno);
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    const int error = errno;
    ::close(fd);
    if (written != static_cast<ssize_t>(bytes.size()))
        fail_errno("patch_bytes " + path, written < 0 ? error : EIO);
}

void patch_be16(const std::string &root, const std::string &name, std::uint64_t offset,
                std::uint16_t value) {
    patch_bytes(root, name, offset,
                {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

void patch_be32(const std::string &root, const std::string &name, std::uint64_t offset,
                std::uint32_t value) {
    patch_bytes(root, name, offset,
                {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                 static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

std::string make_image(const std::string &root, const std::string &label) {
    const std::string log = fs::path(root).parent_path().string() + "/make_image.log";
    return write_image(root, label, log);
}

} // namespace discs
