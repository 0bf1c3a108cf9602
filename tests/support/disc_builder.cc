/*
 * Turns plans into discs on disk and keeps one record per plan name for the life of the process.
 * Tests that alter a disc first copy its tree, so the shared one stays as authored, and then make
 * an image of the copy.
 */
#include "disc_builder.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace fs = std::filesystem;

namespace discs {

const disc_t &build_disc(const disc_plan_t &plan) {
    static std::mutex mutex;
    static std::map<std::string, std::pair<std::string, std::unique_ptr<disc_t>>> built;
    // Held through authoring too, so a second thread asking for the same disc waits and then finds
    // it in the map. If author_disc() throws, nothing is stored and the next call tries again.
    std::lock_guard<std::mutex> guard(mutex);
    const std::string text = plan_text(plan);
    if (auto it = built.find(plan.name); it != built.end()) {
        // The name alone picks the cache directory, so two plans under one name would overwrite
        // each other's disc.
        if (it->second.first != text)
            throw std::runtime_error("two different discs are named " + plan.name);
        return *it->second.second;
    }

    // A cached disc whose plan differs was built from an older plan of the
    // same name, and is built again.
    const std::string cache = DISCVAULT_DISC_CACHE;
    const std::string dir = cache + "/" + plan.name;
    author_disc(plan, dir, cache + "/clips");
    auto disc = std::make_unique<disc_t>();
    disc->root = dir + "/root";
    disc->image = dir + "/disc.iso";
    return *built.emplace(plan.name, std::make_pair(text, std::move(disc))).first->second.second;
}

const disc_t &sample_disc() { return build_disc(sample_plan()); }

std::string copy_tree(const disc_t &disc, scratch_life_t life) {
    const std::string root = make_temp_dir("tree", life) + "/root";
    fs::copy(disc.root, root, fs::copy_options::recursive);
    // The copies take over the modes of their sources, which may be read-only. Adding bits, not
    // replacing them, keeps the execute bit that directories need.
    for (const auto &entry : fs::recursive_directory_iterator(root))
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add);
    return root;
}

std::string make_image(const std::string &root, const std::string &label) {
    // root must not end in a slash: "/t/root" gives "/t/root.iso", but "/t/root/" has an empty
    // filename and would give "/t/root/.iso", inside the tree.
    const fs::path path(root);
    const std::string image = path.parent_path().string() + "/" + path.filename().string() + ".iso";
    write_image(root, label, image, path.parent_path().string() + "/make_image.log");
    return image;
}

} // namespace discs
