#include "platform/mail/ComposeViewController.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/MessageWriter.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebView.h"

namespace mail {
namespace fs = std::filesystem;
namespace {

std::atomic<bool>& canSend() {
    static std::atomic<bool> can{true};
    return can;
}

std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& s : list) out += (out.empty() ? "" : ", ") + s;
    return out;
}

// An HTML body longer than this reaches the page a piece a turn: the engine copies a body
// handed over whole in one turn, which for a report of megabytes holds the window for many frames.
constexpr std::size_t kBodyPieceBytes = 64 * 1024;

// The page an HTML body's view is kept with between composers: making a view starts its page
// process, which costs the tap that opens a composer several frames.
constexpr const char* kBodyPage = "<!DOCTYPE html><html><body></body></html>";

// Where the header lines begin and how far apart they are; the body begins below the last.
constexpr double kLinesTop = 74, kLinePitch = 30, kLineHeight = 24;
constexpr double kBodyTop = kLinesTop + 3 * kLinePitch + kLineHeight + 12;

// Where the body's page sits on the composer's screen, its text beginning at `bodyTop`.
ui::Rect bodyPageFrame(double bodyTop = kBodyTop) {
    const ui::Size screen = ui::Screen::bounds().size();
    return {0, bodyTop - 4, screen.width, std::max(100.0, screen.height - bodyTop + 4)};
}

// The HTML body shown as a page stays the body: links in it lead nowhere. `loaded` runs once
// the page's document has loaded.
struct BodyPagePolicy : web::WebViewDelegate {
    web::NavigationPolicy decidePolicyForNavigation(web::WebView&, const web::NavigationAction& action) override {
        return action.request.url.rfind("about:", 0) == 0 ? web::NavigationPolicy::Allow : web::NavigationPolicy::Cancel;
    }
    void webViewDidFinishLoad(web::WebView&) override {
        if (auto then = std::exchange(loaded, nullptr)) then();
    }
    void webViewDidFailLoad(web::WebView&, const foundation::Error&) override { loaded = nullptr; }
    void webViewDidFailNavigation(web::WebView&, const foundation::Error&, web::LoadFailureKind) override { loaded = nullptr; }
    std::function<void()> loaded;
};

// The script that writes body[from, to) into the page's document, opened before the first
// piece and closed after the last, so that the page parses the pieces as one document.
std::string bodyPieceScript(const std::string& body, std::size_t from, std::size_t to) {
    std::string script = from == 0 ? "document.open();" : "";
    script += "document.write(" + foundation::jsonForReaders(nlohmann::json(body.substr(from, to - from))) + ");";
    if (to == body.size()) script += "document.close();";
    return script + "void 0";
}

// Where the piece that begins at `from` ends: a character is never split.
std::size_t bodyPieceEnd(const std::string& body, std::size_t from) {
    const std::size_t most = std::min(body.size(), from + kBodyPieceBytes);
    std::size_t to = most;
    while (to > from && to < body.size() && (static_cast<unsigned char>(body[to]) & 0xC0) == 0x80) --to;
    return to > from ? to : most;
}

} // namespace

// What the composer shows: the header lines, the attachments and the body, an HTML body as
// the page it is (without its scripts and without the network), a plain one as text.
class ComposeViewController::ComposeScreen : public ui::ViewController {
public:
    void viewDidLoad() override {
        auto v = view();
        v->setBackgroundColor(ui::Color::whiteColor());
        ui::Size screen = ui::Screen::bounds().size();
        for (int i = 0; i < 4; ++i) {
            auto label =
                std::make_shared<ui::Label>(ui::Rect{15, kLinesTop + kLinePitch * i, screen.width - 30, kLineHeight});
            label->setNumberOfLines(1);
            v->addSubview(label);
            lines_.push_back(label);
        }
        // The attachments' names wrap, never cut: the file name is what the person keeps.
        lines_[3]->setNumberOfLines(0);
        lines_[3]->setLineBreakMode(ui::LineBreakMode::WordWrap);
        body_ = std::make_shared<ui::Label>(ui::Rect{15, kBodyTop, screen.width - 30, 400});
        body_->setNumberOfLines(0);
        v->addSubview(body_);
        page_ = std::make_shared<ui::WebView>(bodyPageFrame());
        page_->setHidden(true);
        v->addSubview(page_);
    }

    // `bodyRevision` counts the bodies given, so that a refresh for another field neither
    // compares nor copies a body of megabytes. A long HTML body is not given to the page here:
    // `pageReady` runs once the page has an empty document, for the body to be written into it
    // a piece at a time (writeBodyPiece).
    void show(const Message& m, std::uint64_t bodyRevision, std::function<void()> pageReady) {
        view();
        lines_[0]->setText("To: " + joined(m.to));
        lines_[1]->setText("Cc/Bcc: " + joined(m.cc) + (m.cc.empty() || m.bcc.empty() ? "" : ", ") + joined(m.bcc));
        lines_[2]->setText("Subject: " + m.subject);
        std::vector<std::string> names;
        for (const auto& a : m.attachments) names.push_back(a.fileName);
        lines_[3]->setText(names.empty() ? std::string() : "Attachments: " + joined(names));
        // As many lines as the names take, the body below them.
        const ui::Rect attachments = lines_[3]->frame();
        const double height = std::max(kLineHeight, std::ceil(lines_[3]->sizeThatFits({attachments.width, 10000}).height));
        lines_[3]->setFrame({attachments.x, attachments.y, attachments.width, height});
        const double bodyTop = attachments.y + height + 12;
        const ui::Rect body = body_->frame();
        body_->setFrame({body.x, bodyTop, body.width, body.height});
        page_->setFrame(bodyPageFrame(bodyTop));
        body_->setHidden(m.bodyIsHTML);
        body_->setText(m.bodyIsHTML ? std::string() : m.body);
        page_->setHidden(!m.bodyIsHTML);
        if (m.bodyIsHTML && pageRevision_ != bodyRevision) {
            // The first body takes the view made ahead (readyBodyPage), its blank page loaded
            // or on the way, offline as the body's page is; with none ready, the page is made
            // here and loads only what it shows.
            using Blank = web::KeptWebViews::State;
            Blank blank = Blank::New;
            if (!pageTaken_) {
                pageTaken_ = true;
                blank = page_->takeKeptPage(kBodyPage, {}, true);
            }
            auto engine = page_->engine();
            // (Already so for the blank page; a later body's load takes them.)
            engine->setPageScriptsEnabled(false);
            engine->setNetworkEnabled(false);
            engine->setDelegate(policy_);
            pageRevision_ = bodyRevision;
            const bool inPieces = m.body.size() > kBodyPieceBytes;
            policy_->loaded = nullptr;
            if (!inPieces) {
                page_->loadHTMLString(m.body, {});
            } else if (blank == Blank::Loaded) {
                pageReady();
            } else {
                // The blank page's load under way, or a new one for a later body.
                policy_->loaded = std::move(pageReady);
                if (blank == Blank::New) page_->loadHTMLString(std::string(), {});
            }
        }
    }

    // Runs `script` in the page; `written` tells whether it ran.
    void writeBodyPiece(const std::string& script, std::function<void(bool)> written) {
        page_->evaluateJavaScript(script, [written = std::move(written)](const nlohmann::json&,
                                                                          const std::optional<foundation::Error>& error) {
            written(!error);
        });
    }

private:
    std::vector<std::shared_ptr<ui::Label>> lines_;
    std::shared_ptr<ui::Label> body_;
    std::shared_ptr<ui::WebView> page_;
    std::shared_ptr<BodyPagePolicy> policy_ = std::make_shared<BodyPagePolicy>();
    std::uint64_t pageRevision_ = 0; // the body the page was given
    bool pageTaken_ = false;         // the page's view taken, from those made ahead or new
};

bool ComposeViewController::canSendMail() { return canSend(); }

void ComposeViewController::readyBodyPage() {
    const ui::Rect frame = bodyPageFrame();
    ui::WebView::prepareKeptPage(kBodyPage, {}, {frame.width, frame.height}, true);
}
void ComposeViewController::setCanSendMail(bool can) { canSend() = can; }

fs::path ComposeViewController::outboxFolder() { return foundation::Folders::data() / "outbox"; }
fs::path ComposeViewController::draftsFolder() { return foundation::Folders::data() / "drafts"; }

std::vector<fs::path> ComposeViewController::messagesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".eml" && it->is_regular_file(ec)) files.push_back(it->path());
    // Names begin with the universal time and a number, so they sort in writing order.
    std::sort(files.begin(), files.end());
    return files;
}

ComposeViewController::ComposeViewController() : screen_(std::make_shared<ComposeScreen>()) {
    setViewControllers({screen_}, false);
    screen_->navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::make("Cancel", ui::BarButtonItemStyle::Plain, this, &ComposeViewController::cancel));
    screen_->navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::make("Send", ui::BarButtonItemStyle::Done, this, &ComposeViewController::send));
    screen_->setTitle("New Message");
}

void ComposeViewController::refresh() {
    if (!message_.subject.empty()) screen_->setTitle(message_.subject);
    // The pieces of a long body are outside work until the last is written, so that a run
    // waits for the whole body on the page.
    auto work = std::make_shared<foundation::OutsideWorkScope>();
    ui::Weak<ComposeViewController> weak(this);
    const std::uint64_t revision = bodyRevision_;
    screen_->show(message_, bodyRevision_, [weak, revision, work] {
        if (auto* self = weak.get()) self->writeBodyFrom(revision, 0, work);
    });
}

void ComposeViewController::writeBodyFrom(std::uint64_t revision, std::size_t from,
                                          std::shared_ptr<foundation::OutsideWorkScope> work) {
    // A body given since has a page of its own.
    if (revision != bodyRevision_) return;
    const std::size_t to = bodyPieceEnd(message_.body, from);
    const bool last = to == message_.body.size();
    ui::Weak<ComposeViewController> weak(this);
    screen_->writeBodyPiece(bodyPieceScript(message_.body, from, to), [weak, revision, to, last, work](bool written) {
        if (!written || last) return;
        // The next piece in a turn of its own, however soon the page answers: the window
        // draws and takes taps in between.
        foundation::dispatchMainNextTurn([weak, revision, to, work] {
            if (auto* self = weak.get()) self->writeBodyFrom(revision, to, work);
        });
    });
}

void ComposeViewController::setSubject(const std::string& subject) {
    message_.subject = subject;
    refresh();
}
void ComposeViewController::setToRecipients(const std::vector<std::string>& r) {
    message_.to = r;
    refresh();
}
void ComposeViewController::setCcRecipients(const std::vector<std::string>& r) {
    message_.cc = r;
    refresh();
}
void ComposeViewController::setBccRecipients(const std::vector<std::string>& r) {
    message_.bcc = r;
    refresh();
}
void ComposeViewController::setMessageBody(std::string body, bool isHTML) {
    message_.body = std::move(body);
    message_.bodyIsHTML = isHTML;
    ++bodyRevision_;
    refresh();
}
void ComposeViewController::addAttachmentData(std::string data, const std::string& mimeType,
                                              const std::string& fileName) {
    message_.attachments.push_back(Attachment{std::move(data), mimeType, fileName});
    refresh();
}

namespace {

// A file of no name in `folder` to write a message into, and its path for linking it in; a
// kill leaves nothing of it. Where the file system has no such files, a named one is used.
struct Unnamed {
    int fd = -1;
    fs::path named; // where there are no files of no name
};

Unnamed unnamedIn(const fs::path& folder) {
    Unnamed out;
    out.fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (out.fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return out;
    std::string name = (folder / ".message-XXXXXX").string();
    out.fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (out.fd >= 0) out.named = name;
    return out;
}

} // namespace

std::string ComposeViewController::messageFileName(foundation::Date when, unsigned sequence) {
    // Universal time to the millisecond, so that names sort as the messages were written
    // wherever and whenever each was; the number tells apart those of one millisecond.
    const double seconds = when.timeIntervalSince1970();
    const auto whole = static_cast<std::time_t>(std::floor(seconds));
    const int millis = std::clamp(static_cast<int>((seconds - static_cast<double>(whole)) * 1000), 0, 999);
    std::tm tm{};
    gmtime_r(&whole, &tm);
    char name[64];
    std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d.%03dZ-%05u.eml", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis, sequence % 100000);
    return name;
}

std::optional<foundation::Error> ComposeViewController::write(const fs::path& folder) {
    const foundation::Date now = foundation::Clock::now();
    // The system's cause goes with the failure (ENOSPC: the device is full), for the person to
    // read and for the caller to tell a full device from a fault.
    const auto failed = [&](int cause) {
        const int code = cause ? cause : EIO;
        return foundation::Error::withDescription(foundation::POSIXErrorDomain, code,
                                                  "The message could not be saved in " + folder.filename().string() +
                                                      ": " + std::generic_category().message(code) + ".");
    };
    if (!foundation::createPrivateFolders(folder)) {
        std::error_code ec;
        return failed(fs::exists(folder, ec) && !fs::is_directory(folder, ec) ? ENOTDIR : errno);
    }
    Unnamed file = unnamedIn(folder);
    if (file.fd < 0) return failed(errno);
    // Written as it is made, then given its name: a name is never taken twice, and a message
    // under a name is whole.
    int cause = 0;
    bool ok = writeMessage(message_, now, file.fd) && ::fsync(file.fd) == 0;
    if (!ok) cause = errno;
    std::optional<fs::path> named;
    const std::string source = file.named.empty() ? "/proc/self/fd/" + std::to_string(file.fd) : file.named.string();
    for (unsigned sequence = 0; ok && !named && sequence < 100000; ++sequence) {
        const fs::path candidate = folder / messageFileName(now, sequence);
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            named = candidate;
        } else if (errno != EEXIST) {
            ok = false;
            cause = errno;
        }
    }
    ::close(file.fd);
    if (!file.named.empty()) ::unlink(file.named.c_str());
    if (!named) return failed(cause ? cause : EEXIST);
    written_ = *named;
    return std::nullopt;
}

void ComposeViewController::send() {
    if (finished_) return;
    if (auto error = write(outboxFolder())) finish(ComposeResult::Failed, std::move(error));
    else finish(ComposeResult::Sent);
}

void ComposeViewController::cancel() {
    if (finished_) return;
    auto sheet = std::make_shared<ui::ActionSheet>("", this, "Cancel", "Delete Draft", std::vector<std::string>{"Save Draft"});
    sheet->show();
}

void ComposeViewController::clickedButtonAtIndex(ui::ActionSheet& sheet, int index) {
    if (finished_) return;
    if (index == sheet.destructiveButtonIndex()) {
        finish(ComposeResult::Cancelled);
    } else if (index == sheet.firstOtherButtonIndex()) {
        if (auto error = write(draftsFolder())) finish(ComposeResult::Failed, std::move(error));
        else finish(ComposeResult::Saved);
    }
}

void ComposeViewController::finish(ComposeResult result, std::optional<foundation::Error> error) {
    finished_ = true;
    if (auto* d = delegate_.get()) d->mailComposeControllerDidFinish(*this, result, error);
}

} // namespace mail
