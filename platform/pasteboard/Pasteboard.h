#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pasteboard {

// One item: its data by type.
using Item = std::map<std::string, std::string>;

// The type of plain text (UTF-8).
inline constexpr const char* PlainTextType = "public.utf8-plain-text";

// A clipboard of the host's that the general pasteboard stands for (the desktop's). Main thread
// only.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const std::string& text) = 0;
    // Asks for the clipboard's text; `done` gets it on the main loop, or none when the clipboard
    // holds no text.
    virtual void requestText(std::function<void(std::optional<std::string>)> done) = 0;
};

// A named pasteboard that persists across applications and launches: every read and write
// goes to its file in the data folder, since another application may change it at any time.
// Main thread only.
class Pasteboard {
public:
    // The pasteboard of that name; none when it does not exist and `create` is false. An empty
    // name names nothing.
    static std::shared_ptr<Pasteboard> withName(const std::string& name, bool create);
    // Removes the pasteboard and its contents.
    static void remove(const std::string& name);
    // The general pasteboard, of copy and paste (its name is empty).
    static std::shared_ptr<Pasteboard> general();
    // Connects the general pasteboard's text to the host's clipboard (none: it keeps its own).
    static void setClipboard(std::shared_ptr<Clipboard> clipboard);

    const std::string& name() const { return name_; }

    std::vector<Item> items() const;
    int numberOfItems() const { return static_cast<int>(items().size()); }
    // The data of the first item that holds the type.
    std::optional<std::string> dataForType(const std::string& type) const;
    // Replaces the contents with one item holding `data` under `type`.
    bool setData(const std::string& data, const std::string& type);
    bool setItems(const std::vector<Item>& items);
    // Plain text; the general pasteboard's is the clipboard's when the host connected one.
    // `done` runs once with the text, on the main loop, or at once when no clipboard is asked.
    void setString(const std::string& text);
    void requestString(std::function<void(std::optional<std::string>)> done) const;

    // Where the pasteboard keeps its contents.
    static std::filesystem::path fileForName(const std::string& name);

private:
    Pasteboard(std::string name, std::filesystem::path file) : name_(std::move(name)), file_(std::move(file)) {}
    bool isGeneral() const { return name_.empty(); }
    std::string name_;
    std::filesystem::path file_;
};

} // namespace pasteboard
