#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The TTC module package: a folder with "ttc.html", "ttc_chart.html", "ttc_chart_preview.html"
// and an "info.json" holding its integer "version". A copy ships beside the program; the one
// in use lives in the documents folder, where a downloaded newer version may replace it.
//
// A downloaded archive is outside input: it is installed only when its SHA-256 digest is the
// published one, every entry unpacks inside the unpack folder as a plain file or folder within
// the caps, and the result is a complete package of the published version, newer than the one
// installed. The installed folder is swapped by renames, so a failed swap leaves the old one.
class TtcPackage {
public:
    static constexpr const char* FolderName = "ttc";
    static constexpr const char* UpdateFolderName = "ttc_update";

    // Caps of a downloaded archive; the download itself stops at MaxArchiveBytes.
    static constexpr std::uintmax_t MaxArchiveBytes = 32u * 1024 * 1024;
    static constexpr std::uint64_t MaxEntries = 512;
    static constexpr std::uint64_t MaxEntryBytes = 16u * 1024 * 1024;
    static constexpr std::uint64_t MaxTotalBytes = 64u * 1024 * 1024;

    static std::filesystem::path installedFolder(); // documents/ttc
    static std::filesystem::path shippedFolder();   // resources/ttc
    static std::filesystem::path updateFolder();    // documents/ttc_update

    // The version in the folder's "info.json"; 0 when it is missing, unreadable or has no
    // integer "version".
    static std::int64_t versionOfPackage(const std::filesystem::path& folder);
    // The three pages and "info.json" are plain files at the folder's top level.
    static bool isCompletePackage(const std::filesystem::path& folder);

    // Installs the shipped package when it is newer than the installed one. Main loop.
    static bool installShippedPackageIfNewer();

    // Checks a downloaded archive and unpacks it into the unpack folder; true when that folder
    // then holds a complete package of `version`, newer than the installed one. Any thread;
    // on failure the unpack folder is gone and `why` says what was wrong.
    static bool prepareUpdate(const std::filesystem::path& archive, std::int64_t version, const std::string& sha256,
                              std::string* why = nullptr);
    // Puts the prepared package in place of the installed one when it is still newer. Main
    // loop. The unpack folder is gone afterwards either way.
    static bool swapInUpdate(std::int64_t version);

    // Lower-case hexadecimal SHA-256 of a file; none when it cannot be read.
    static std::optional<std::string> sha256OfFile(const std::filesystem::path& file);
    // Whether the text is a SHA-256 digest in hexadecimal (64 digits, either case).
    static bool isDigestText(const std::string& text);
    // Unpacks every entry into `destination` (which must not exist yet), refusing absolute
    // names, "..", links, encrypted entries and anything past the caps. On failure the
    // destination is removed.
    static bool unpackArchive(const std::filesystem::path& archive, const std::filesystem::path& destination,
                              std::string* why = nullptr);

private:
    // Renames `staged` over `target`, keeping the old target until the new one is in place.
    static bool swapFolder(const std::filesystem::path& staged, const std::filesystem::path& target);
};
