/*
 * Installs the TTC module from one of two sources, the copy shipped with the program or a
 * downloaded archive. Both ways build a complete folder under documents first, compare its version
 * with the installed one, and hand it to swapFolder, which puts it in place by renames. A download
 * takes two calls: prepareUpdate checks and unpacks the archive, and swapInUpdate later checks the
 * result again and swaps it in. No state is held in memory between them; the unpack folder on disk
 * is what links the two steps. Failures come back as false, and the staged folder is then cleared
 * away.
 */
#include "fertility/TtcPackage.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <fstream>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Folders.h"

namespace fs = std::filesystem;

namespace {

// isCompletePackage asks for these names alone, so a package may hold further files, such as
// scripts, without being refused.
constexpr const char* kPackageFiles[] = {"ttc.html", "ttc_chart.html", "ttc_chart_preview.html", "info.json"};
// Where the shipped copy is put together before it goes in place.
constexpr const char* kInstallFolderName = "ttc_install";
// Where the installed folder waits while its successor is renamed into place.
constexpr const char* kPreviousFolderName = "ttc_previous";
// "info.json" is a line of text; anything much larger is no info file of ours.
constexpr std::uintmax_t kMaxInfoBytes = 64 * 1024;

void fail(std::string* why, const std::string& text) {
    if (why) *why = text;
}

// Errors are dropped on purpose of cleaning up, and a path that does not exist is no error. A
// leftover that could not be removed shows at the next step: unpackArchive, for one, refuses a
// destination that is already there.
void removeQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Uses symlink_status, which does not follow links, so a link to a regular file does not count as
// one. A missing file gives false too.
bool isPlainFile(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// The parts of an entry name; none when a part would climb out, is empty or is ".".
std::optional<std::vector<std::string>> entryParts(const std::string& name, bool& isFolder) {
    // The closing slash marks a folder and is cut off before splitting, or it would yield an empty
    // last part. So "img/a.png" gives "img" and "a.png", "img/" gives "img" with isFolder set, and
    // "a//b" or "a/../b" gives none.
    isFolder = !name.empty() && name.back() == '/';
    std::string path = isFolder ? name.substr(0, name.size() - 1) : name;
    if (path.empty() || path.front() == '/') return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        parts.push_back(std::move(part));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

// One write may take fewer bytes than offered, so the loop moves on by what was taken until
// nothing is left. A call interrupted by a signal wrote nothing and is simply repeated.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};

// Unpacks the entries; the caller removes the destination when this fails.
bool unpackEntries(unzFile zip, const fs::path& destination, std::string* why) {
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
        fail(why, "the archive's directory cannot be read");
        return false;
    }
    // Refuses by the declared count before anything is written; the loop below counts again as it
    // goes.
    if (global.number_entry > TtcPackage::MaxEntries) {
        fail(why, "too many entries");
        return false;
    }
    std::uint64_t entries = 0, total = 0;
    std::vector<char> buffer(64 * 1024);
    int rc = unzGoToFirstFile(zip);
    for (; rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        // The directory's count is not trusted either.
        if (++entries > TtcPackage::MaxEntries) {
            fail(why, "too many entries");
            return false;
        }
        unz_file_info64 info{};
        std::array<char, 1024> nameBuffer{};
        // A name that does not fit is cut short in the buffer, so the reported length decides:
        // 1023 bytes is the longest name accepted.
        if (unzGetCurrentFileInfo64(zip, &info, nameBuffer.data(), nameBuffer.size(), nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            info.size_filename >= nameBuffer.size()) {
            fail(why, "an entry name cannot be read");
            return false;
        }
        const std::string name(nameBuffer.data(), info.size_filename);
        // A zero byte would end the name early when it is passed to open as a C string, so the
        // file made would differ from the name checked. A backslash is no separator for entryParts
        // and would slip through as part of a name.
        if (name.find('\0') != std::string::npos || name.find('\\') != std::string::npos) {
            fail(why, "an entry name holds a forbidden character");
            return false;
        }
        bool isFolder = false;
        auto parts = entryParts(name, isFolder);
        if (!parts) {
            fail(why, "entry \"" + name + "\" is absolute or climbs out of the folder");
            return false;
        }
        if (info.flag & 1u) {
            fail(why, "entry \"" + name + "\" is encrypted");
            return false;
        }
        // Archives made on Unix keep the file type in the upper half of the external attributes.
        if ((info.version >> 8) == 3) {
            // Type 0 means that no file type was recorded, and the entry is then judged by its
            // name alone. A folder recorded here counts as one even when its name has no closing
            // slash.
            const auto type = static_cast<mode_t>(info.external_fa >> 16) & S_IFMT;
            if (type == S_IFDIR) isFolder = true;
            else if (type != 0 && type != S_IFREG) {
                fail(why, "entry \"" + name + "\" is a link or a special file");
                return false;
            }
        }
        fs::path target = destination;
        for (const auto& part : *parts) target /= part;

        std::error_code ec;
        if (isFolder) {
            // An existing folder is accepted, since archives may list a folder after files inside
            // it. The second look makes sure that the path is a real folder and not a link.
            fs::create_directories(target, ec);
            if (ec || !fs::is_directory(fs::symlink_status(target, ec))) {
                fail(why, "folder \"" + name + "\" cannot be made");
                return false;
            }
            continue;
        }
        // The order matters: once the single entry is known to be within its cap, the sum cannot
        // overflow. With 60 MB already written, an entry of 5 MB is refused for the total although
        // it is far below the 16 MB allowed to one entry.
        if (info.uncompressed_size > TtcPackage::MaxEntryBytes || total + info.uncompressed_size > TtcPackage::MaxTotalBytes) {
            fail(why, "entry \"" + name + "\" is too large");
            return false;
        }
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            fail(why, "the folder of \"" + name + "\" cannot be made");
            return false;
        }
        // A second entry of the same name, or a name below a file, fails here.
        int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            fail(why, "entry \"" + name + "\" cannot be written");
            return false;
        }
        // From here a failure only clears ok instead of returning, so that both the entry and the
        // descriptor are closed before the verdict below.
        bool ok = unzOpenCurrentFile(zip) == UNZ_OK;
        std::uint64_t written = 0;
        while (ok) {
            int read = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
            if (read == 0) break;
            // A negative count is a read error: it adds nothing here and clears ok on the next
            // statement. The size is compared before the write, so bytes beyond the declared size
            // do not reach the disk.
            written += static_cast<std::uint64_t>(read > 0 ? read : 0);
            // The header may understate what the data inflates to.
            ok = read > 0 && written <= info.uncompressed_size && writeAll(fd, buffer.data(), static_cast<std::size_t>(read));
        }
        if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false; // a bad checksum among others
        if (::close(fd) != 0) ok = false;
        // Also catches an entry that ends early: 900 bytes out of a declared 1000 leave ok true
        // but fail this comparison.
        if (!ok || written != info.uncompressed_size) {
            fail(why, "entry \"" + name + "\" is damaged or larger than it says");
            return false;
        }
        total += written;
    }
    // The loop stops on any code other than UNZ_OK; only the end of the list means that every
    // entry was visited.
    if (rc != UNZ_END_OF_LIST_OF_FILE) {
        fail(why, "the archive is damaged");
        return false;
    }
    return true;
}

} // namespace

fs::path TtcPackage::installedFolder() { return foundation::Folders::documents() / FolderName; }

fs::path TtcPackage::shippedFolder() { return foundation::Folders::resources() / FolderName; }

fs::path TtcPackage::updateFolder() { return foundation::Folders::documents() / UpdateFolderName; }

std::int64_t TtcPackage::versionOfPackage(const fs::path& folder) {
    const fs::path info = folder / "info.json";
    std::error_code ec;
    // A failed file_size returns the largest possible value, so it is refused by the size test as
    // well as by ec.
    if (!isPlainFile(info) || fs::file_size(info, ec) > kMaxInfoBytes || ec) return 0;
    auto text = foundation::readFile(info);
    if (!text) return 0;
    // With exceptions turned off, broken text yields a discarded value, which is no object and so
    // ends as version 0 on the next line.
    nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) return 0;
    auto version = json.find("version");
    if (version == json.end() || !version->is_number_integer()) return 0;
    // A number above INT64_MAX is still an integer to the parser, but would turn negative when
    // read as int64_t.
    if (version->is_number_unsigned() && version->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return 0;
    return version->get<std::int64_t>();
}

bool TtcPackage::isCompletePackage(const fs::path& folder) {
    for (const char* file : kPackageFiles)
        if (!isPlainFile(folder / file)) return false;
    return true;
}

bool TtcPackage::swapFolder(const fs::path& staged, const fs::path& target) {
    const fs::path previous = target.parent_path() / kPreviousFolderName;
    // Clears a folder left from an earlier swap, since a folder cannot be renamed over one that
    // has contents. The same rule is why the target is moved aside first.
    removeQuietly(previous);
    std::error_code ec;
    const bool hadTarget = fs::exists(fs::symlink_status(target, ec));
    if (hadTarget) {
        fs::rename(target, previous, ec);
        if (ec) {
            removeQuietly(staged);
            return false;
        }
    }
    fs::rename(staged, target, ec);
    if (ec) {
        // The second rename failed with the old folder already moved away, so it is moved back. A
        // separate error code is used because the outcome is false whether or not this works.
        if (hadTarget) {
            std::error_code restore;
            fs::rename(previous, target, restore);
        }
        removeQuietly(staged);
        return false;
    }
    // The old folder goes only once the new one stands in its place.
    removeQuietly(previous);
    return true;
}

bool TtcPackage::installShippedPackageIfNewer() {
    const fs::path shipped = shippedFolder();
    const std::int64_t shippedVersion = versionOfPackage(shipped);
    // A missing or unreadable package counts as version 0, so any positive shipped version is
    // installed on a first start, while equal versions leave the installed folder alone.
    if (shippedVersion <= versionOfPackage(installedFolder())) return false;
    // The shipped folder has to stay where it is, and a rename cannot cross file systems. Hence a
    // copy is made beside the target, and that copy is what gets renamed.
    const fs::path staged = foundation::Folders::documents() / kInstallFolderName;
    removeQuietly(staged);
    std::error_code ec;
    fs::copy(shipped, staged, fs::copy_options::recursive, ec);
    if (ec || !isCompletePackage(staged)) {
        removeQuietly(staged);
        return false;
    }
    return swapFolder(staged, installedFolder());
}

bool TtcPackage::isDigestText(const std::string& text) {
    if (text.size() != 64) return false;
    // The cast is needed because isxdigit is undefined for negative values, which a plain char may
    // hold.
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::optional<std::string> TtcPackage::sha256OfFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<char> buffer(64 * 1024);
    // The last block is usually short: read then sets the end and fail flags, but gcount still
    // tells how many bytes arrived, and they are hashed before the loop ends.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.gcount() > 0 && EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount())) != 1)
            return std::nullopt;
    }
    // Reaching the end of the file also sets the fail flag, so only bad tells a real read error
    // from a normal finish.
    if (in.bad()) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, then low half: the byte 0xA7 becomes "a7".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

bool TtcPackage::unpackArchive(const fs::path& archive, const fs::path& destination, std::string* why) {
    std::error_code ec;
    // create_directory returns false without an error when the folder exists. Returning here
    // leaves that folder untouched, because it was not made by this call.
    if (!fs::create_directory(destination, ec) || ec) {
        fail(why, "the unpack folder cannot be made");
        return false;
    }
    std::unique_ptr<void, ZipCloser> zip(unzOpen64(archive.c_str()));
    bool ok = false;
    if (!zip) fail(why, "the archive cannot be opened");
    else ok = unpackEntries(zip.get(), destination, why);
    if (!ok) removeQuietly(destination);
    return ok;
}

bool TtcPackage::prepareUpdate(const fs::path& archive, std::int64_t version, const std::string& sha256,
                               std::string* why) {
    // The checks run from cheap to costly: the form of the digest, the file size, the hash, and
    // only then the unpacking. Nothing is unpacked before the digest has matched.
    if (!isDigestText(sha256)) {
        fail(why, "no digest was published");
        return false;
    }
    std::error_code ec;
    const auto size = fs::file_size(archive, ec);
    if (ec || size > MaxArchiveBytes) {
        fail(why, "the archive is missing or too large");
        return false;
    }
    auto digest = sha256OfFile(archive);
    std::string expected = sha256;
    // isDigestText lets capitals through while sha256OfFile writes small letters, so the two are
    // brought to one case before comparing.
    for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!digest || *digest != expected) {
        fail(why, "the archive's digest is not the published one");
        return false;
    }
    const fs::path staged = updateFolder();
    removeQuietly(staged); // left over from an interrupted update
    if (!unpackArchive(archive, staged, why)) return false;
    if (!isCompletePackage(staged)) {
        fail(why, "the archive holds no complete package");
        removeQuietly(staged);
        return false;
    }
    const std::int64_t unpacked = versionOfPackage(staged);
    // Two rules at once: an archive published as version 8 whose info.json says 7 is refused, and
    // so is a matching version 8 when 8 or later is installed.
    if (unpacked != version || unpacked <= versionOfPackage(installedFolder())) {
        fail(why, "the archive's version is not the published one or not newer");
        removeQuietly(staged);
        return false;
    }
    return true;
}

bool TtcPackage::swapInUpdate(std::int64_t version) {
    const fs::path staged = updateFolder();
    // Everything is asked again because time may have passed since prepareUpdate:
    // installShippedPackageIfNewer, for example, may have put in the same or a later version
    // meanwhile.
    if (!isCompletePackage(staged) || versionOfPackage(staged) != version ||
        version <= versionOfPackage(installedFolder())) {
        removeQuietly(staged);
        return false;
    }
    return swapFolder(staged, installedFolder());
}
