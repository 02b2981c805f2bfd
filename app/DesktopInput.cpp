#include "app/DesktopInput.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/MainThread.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/ui/Application.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/View.h"

namespace host {
namespace {

using ui::Point;

// The innermost scroll view holding `view` that can move along the drag, else the innermost
// one at all: a drag over content that cannot move is still a drag, not a tap.
std::shared_ptr<ui::ScrollView> scrollerFor(ui::View* view, bool horizontal) {
    std::shared_ptr<ui::ScrollView> still;
    for (ui::View* v = view; v; v = v->superview()) {
        auto sv = dynamic_cast<ui::ScrollView*>(v);
        if (!sv || !sv->isScrollEnabled()) continue;
        auto keep = std::static_pointer_cast<ui::ScrollView>(sv->weak_from_this().lock());
        Point mn = sv->minContentOffset(), mx = sv->maxContentOffset();
        if (horizontal ? mx.x > mn.x : mx.y > mn.y) return keep;
        if (!still) still = keep;
    }
    return still;
}

// Whether a drag begun on `view` moves a control there (a picker's column, a field's
// selection, a switch's thumb) rather than the scroll view around it.
bool controlTracks(ui::View* view, bool horizontal) {
    for (ui::View* v = view; v; v = v->superview()) {
        if (ui::ViewEvents::tracksDrag(*v, horizontal)) return true;
        if (dynamic_cast<ui::ScrollView*>(v)) return false;
    }
    return false;
}

ui::TableViewCell* cellOf(ui::View* view) {
    for (ui::View* v = view; v; v = v->superview())
        if (auto cell = dynamic_cast<ui::TableViewCell*>(v)) return cell;
    return nullptr;
}

// The first responder when it takes text, kept alive while a key works on it.
std::pair<std::shared_ptr<ui::View>, ui::TextInput*> input() {
    ui::View* fr = ui::View::firstResponder();
    ui::TextInput* in = fr ? fr->textInput() : nullptr;
    if (!in) return {nullptr, nullptr};
    return {fr->weak_from_this().lock(), in};
}

} // namespace

void PointerInput::press(Point p) {
    if (mode_ != Mode::Up) cancel();
    start_ = p;
    mode_ = Mode::Touch;
    ui::Application::shared().sendTouch(ui::TouchPhase::Began, p);
}

void PointerInput::startDrag(Point p) {
    double dx = p.x - start_.x, dy = p.y - start_.y;
    bool horizontal = std::abs(dx) > std::abs(dy);
    auto& app = ui::Application::shared();
    auto hit = app.viewAt(start_);
    if (hit && controlTracks(hit.get(), horizontal)) return; // the touch goes on moving the control
    // A leftward drag over a row that can be deleted is a swipe; anything else moves the content.
    if (horizontal && dx < 0 && hit) {
        if (auto cell = cellOf(hit.get())) {
            for (ui::View* v = cell->superview(); v; v = v->superview()) {
                if (auto table = dynamic_cast<ui::TableView*>(v)) {
                    if (auto ip = table->indexPathForCell(cell)) {
                        table_ = std::static_pointer_cast<ui::TableView>(table->weak_from_this().lock());
                        row_ = ip;
                        mode_ = Mode::Swipe;
                        app.sendTouch(ui::TouchPhase::Cancelled, p);
                        return;
                    }
                    break;
                }
            }
        }
    }
    auto sv = hit ? scrollerFor(hit.get(), horizontal) : nullptr;
    if (!sv) return; // nothing scrolls: the touch goes on moving
    app.sendTouch(ui::TouchPhase::Cancelled, p);
    scroll_ = sv;
    startOffset_ = sv->contentOffset();
    mode_ = Mode::Scroll;
    if (auto d = sv->scrollDelegate()) d->scrollViewWillBeginDragging(*sv);
}

void PointerInput::move(Point p) {
    if (mode_ == Mode::Touch) {
        if (std::hypot(p.x - start_.x, p.y - start_.y) <= kSlop) {
            ui::Application::shared().sendTouch(ui::TouchPhase::Moved, p);
            return;
        }
        startDrag(p);
        if (mode_ == Mode::Touch) {
            ui::Application::shared().sendTouch(ui::TouchPhase::Moved, p);
            return;
        }
    }
    if (mode_ != Mode::Scroll) return;
    auto sv = scroll_.lock();
    if (!sv || sv->isPagingEnabled()) return; // a paging view settles on a page at the end
    Point mn = sv->minContentOffset(), mx = sv->maxContentOffset();
    Point o{std::clamp(startOffset_.x - (p.x - start_.x), mn.x, mx.x), std::clamp(startOffset_.y - (p.y - start_.y), mn.y, mx.y)};
    sv->setContentOffset(o, false);
}

void PointerInput::release(Point p) {
    Mode mode = mode_;
    mode_ = Mode::Up;
    if (mode == Mode::Touch) {
        ui::Application::shared().sendTouch(ui::TouchPhase::Ended, p);
    } else if (mode == Mode::Swipe) {
        auto table = table_.lock();
        if (table && row_ && start_.x - p.x >= kSwipeLength) table->userSwipeToDelete(*row_);
    } else if (mode == Mode::Scroll) {
        auto sv = scroll_.lock();
        if (sv && sv->isPagingEnabled()) {
            sv->userScroll(p.x - start_.x, p.y - start_.y);
        } else if (sv) {
            if (auto d = sv->scrollDelegate()) {
                d->scrollViewDidEndDragging(*sv, true);
                d->scrollViewDidEndDecelerating(*sv);
            }
        }
    }
    scroll_.reset();
    table_.reset();
    row_.reset();
}

void PointerInput::cancel() {
    if (mode_ == Mode::Touch) ui::Application::shared().sendTouch(ui::TouchPhase::Cancelled, start_);
    mode_ = Mode::Up;
    scroll_.reset();
    table_.reset();
    row_.reset();
}

void PointerInput::wheel(Point p, double dx, double dy, bool notches) {
    if (mode_ != Mode::Up) return;
    auto hit = ui::Application::shared().viewAt(p);
    if (!hit) return;
    // A control under the pointer that takes the wheel, unless a scroll view lies between.
    for (ui::View* v = hit.get(); v; v = v->superview()) {
        auto keep = v->weak_from_this().lock();
        if (ui::ViewEvents::scrollWheel(*v, v->convertFromWindow(p), dx, dy, notches)) return;
        if (dynamic_cast<ui::ScrollView*>(v)) break;
    }
    auto sv = scrollerFor(hit.get(), std::abs(dx) > std::abs(dy));
    const double step = notches ? kWheelStep : 1;
    if (sv) sv->userScroll(dx * step, dy * step);
}

namespace {

struct Shortcut {
    const char* accelerator;
    Command command;
};

// The first key of each command is the one its menu item shows.
constexpr Shortcut kShortcuts[] = {
    {"<Control>c", Command::Copy},          {"<Control>Insert", Command::Copy},   {"<Control>KP_Insert", Command::Copy},
    {"<Control>x", Command::Cut},           {"<Shift>Delete", Command::Cut},      {"<Shift>KP_Delete", Command::Cut},
    {"<Control>v", Command::Paste},         {"<Shift>Insert", Command::Paste},    {"<Shift>KP_Insert", Command::Paste},
    {"<Control>a", Command::SelectAll},     {"<Control>b", Command::Background},  {"<Control>o", Command::Open},
    {"<Control>p", Command::Push},          {"<Control>d", Command::Dump},        {"<Control>q", Command::Quit},
    {"<Control>w", Command::Quit},
};

} // namespace

std::optional<Command> commandFor(GdkEvent* press) {
    if (!press || (gdk_event_get_event_type(press) != GDK_KEY_PRESS && gdk_event_get_event_type(press) != GDK_KEY_RELEASE))
        return std::nullopt;
    // A key of the active layout wins over one that carries the symbol in another layout.
    std::optional<Command> partial;
    for (const Shortcut& s : kShortcuts) {
        guint keyval = 0;
        GdkModifierType modifiers{};
        if (!gtk_accelerator_parse(s.accelerator, &keyval, &modifiers)) continue;
        const GdkKeyMatch match = gdk_key_event_matches(press, keyval, modifiers);
        if (match == GDK_KEY_MATCH_EXACT) return s.command;
        if (match == GDK_KEY_MATCH_PARTIAL && !partial) partial = s.command;
    }
    return partial;
}

const char* acceleratorOf(Command command) {
    for (const Shortcut& s : kShortcuts)
        if (s.command == command) return s.accelerator;
    return "";
}

bool typeText(const std::string& text) {
    auto [keep, in] = input();
    if (!in || text.empty() || ui::screenHidden()) return false;
    in->insertText(text);
    return true;
}

// ---- Text from the desktop ------------------------------------------------------------------

namespace {

// Reads a desktop clipboard's text; `done` gets nothing when it holds none.
void readClipboardText(GdkClipboard* clipboard, std::function<void(std::optional<std::string>)> done) {
    using Done = std::function<void(std::optional<std::string>)>;
    gdk_clipboard_read_text_async(
        clipboard, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Done> done(static_cast<Done*>(data));
            char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
            std::optional<std::string> answer;
            if (text) answer = text;
            g_free(text);
            (*done)(std::move(answer));
        },
        new Done(std::move(done)));
}

// The desktop's clipboard, which the general pasteboard stands for in the window.
class DesktopClipboard : public pasteboard::Clipboard {
public:
    explicit DesktopClipboard(GtkWidget* widget) : clipboard_(gtk_widget_get_clipboard(widget)) {}
    void setText(const std::string& text) override { gdk_clipboard_set_text(clipboard_, text.c_str()); }
    void requestText(std::function<void(std::optional<std::string>)> done) override {
        readClipboardText(clipboard_, std::move(done));
    }

private:
    GdkClipboard* clipboard_;
};

// The text input at a point of the screen, if any.
ui::View* textInputAt(ui::Point p) {
    auto hit = ui::Application::shared().viewAt(p);
    for (ui::View* v = hit.get(); v; v = v->superview())
        if (v->textInput()) return v;
    return nullptr;
}

void addMenuAction(GSimpleActionGroup* group, const char* name, void (DesktopText::*fn)(), DesktopText* text) {
    GSimpleAction* action = g_simple_action_new(name, nullptr);
    struct Call {
        void (DesktopText::*fn)();
        DesktopText* text;
    };
    g_signal_connect_data(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                              auto* call = static_cast<Call*>(data);
                              (call->text->*call->fn)();
                          }),
                          new Call{fn, text}, +[](gpointer data, GClosure*) { delete static_cast<Call*>(data); },
                          GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
    g_object_unref(action);
}

// Tells the input method the text around the caret: the lines that hold the selection (a
// field's whole text), with the caret and the selection's other end in bytes of it.
gboolean tellSurrounding(GtkIMContext* im) {
    auto [keep, in] = input();
    if (!in || !in->textMayLeave() || ui::screenHidden()) return FALSE;
    const std::string& text = in->editedText();
    const size_t low = std::min(in->anchor(), in->caret()), high = std::max(in->anchor(), in->caret());
    const size_t before = low == 0 ? std::string::npos : text.rfind('\n', low - 1);
    const size_t from = before == std::string::npos ? 0 : before + 1;
    const size_t to = std::min(text.find('\n', high), text.size());
    const std::string around = text.substr(from, to - from);
    gtk_im_context_set_surrounding_with_selection(im, around.c_str(), static_cast<int>(around.size()),
                                                  static_cast<int>(in->caret() - from), static_cast<int>(in->anchor() - from));
    return TRUE;
}

// Deletes `count` characters from `offset` characters away from the caret, as the input method
// asks, through the same road as the keyboard's deletion. Answers whether it was deleted.
bool deleteAround(int offset, int count) {
    auto [keep, in] = input();
    if (!in || count <= 0 || ui::screenHidden()) return false;
    const std::string text = in->editedText();
    size_t from = in->caret();
    for (int i = 0; i < -offset; ++i) {
        if (from == 0) return false;
        from = ui::previousCharacter(text, from);
    }
    for (int i = 0; i < offset; ++i) {
        if (from >= text.size()) return false;
        from = ui::nextCharacter(text, from);
    }
    size_t to = from;
    for (int i = 0; i < count; ++i) {
        if (to >= text.size()) return false;
        to = ui::nextCharacter(text, to);
    }
    const size_t anchor = in->anchor(), caret = in->caret();
    in->select(from, to);
    in->deleteBackward();
    if (in->editedText() == text) {
        in->select(anchor, caret); // refused
        return false;
    }
    // The caret and the selection stay where they were in what is left.
    auto after = [&](size_t at) { return at <= from ? at : at >= to ? at - (to - from) : from; };
    in->select(after(anchor), after(caret));
    return true;
}

} // namespace

DesktopText::DesktopText(GtkWidget* area, GtkEventController* keys, std::function<void()> changed,
                         std::function<ui::Rect(const ui::Rect&)> toArea)
    : area_(area), im_(gtk_im_multicontext_new()), changed_(std::move(changed)), toArea_(std::move(toArea)) {
    gtk_im_context_set_client_widget(im_, area);
    // The phone's field draws no unfinished sequence: the text appears when it is complete.
    gtk_im_context_set_use_preedit(im_, FALSE);
    g_signal_connect(im_, "commit", G_CALLBACK(+[](GtkIMContext*, const char* text, gpointer self) {
                         MENOLIA_ASSERT_MAIN_THREAD();
                         auto* t = static_cast<DesktopText*>(self);
                         // What the input method finishes while the window is away reaches no screen.
                         if (ui::screenHidden()) return;
                         // With nothing edited, a keypad on screen takes it; Space flips the switch last touched.
                         const bool used = typeText(text) || ui::typeOnKeypad(text) ||
                                           (std::string(text) == " " && ui::sendKey({ui::Key::Space}));
                         if (used && t->changed_) t->changed_();
                     }),
                     this);
    // A method that reads the text around the caret (to complete a word, to put an accent on the
    // letter before) asks for it, and may replace some of it.
    g_signal_connect(im_, "retrieve-surrounding", G_CALLBACK(+[](GtkIMContext* im, gpointer) -> gboolean {
                         MENOLIA_ASSERT_MAIN_THREAD();
                         return tellSurrounding(im);
                     }),
                     this);
    g_signal_connect(im_, "delete-surrounding", G_CALLBACK(+[](GtkIMContext*, int offset, int count, gpointer self) -> gboolean {
                         MENOLIA_ASSERT_MAIN_THREAD();
                         auto* t = static_cast<DesktopText*>(self);
                         if (!deleteAround(offset, count)) return FALSE;
                         if (t->changed_) t->changed_();
                         return TRUE;
                     }),
                     this);
    gtk_event_controller_key_set_im_context(GTK_EVENT_CONTROLLER_KEY(keys), im_);
    GtkEventController* focus = gtk_event_controller_focus_new();
    g_signal_connect(focus, "enter", G_CALLBACK(+[](GtkEventControllerFocus*, gpointer im) { gtk_im_context_focus_in(GTK_IM_CONTEXT(im)); }), im_);
    g_signal_connect(focus, "leave", G_CALLBACK(+[](GtkEventControllerFocus*, gpointer im) { gtk_im_context_focus_out(GTK_IM_CONTEXT(im)); }), im_);
    gtk_widget_add_controller(area, focus);
    if (gtk_widget_has_focus(area)) gtk_im_context_focus_in(im_);

    pasteboard::Pasteboard::setClipboard(std::make_shared<DesktopClipboard>(area));

    actions_ = g_simple_action_group_new();
    addMenuAction(actions_, "copy", &DesktopText::copy, this);
    addMenuAction(actions_, "paste", &DesktopText::paste, this);
    gtk_widget_insert_action_group(area, "text", G_ACTION_GROUP(actions_));
    GMenu* model = g_menu_new();
    g_menu_append(model, "Copy", "text.copy");
    g_menu_append(model, "Paste", "text.paste");
    menu_ = gtk_popover_menu_new_from_model(G_MENU_MODEL(model));
    g_object_unref(model);
    gtk_widget_set_parent(menu_, area);
    gtk_popover_set_has_arrow(GTK_POPOVER(menu_), FALSE);
    gtk_widget_set_halign(menu_, GTK_ALIGN_START);
}

DesktopText::~DesktopText() {
    pasteboard::Pasteboard::setClipboard(nullptr);
    gtk_widget_insert_action_group(area_, "text", nullptr);
    gtk_widget_unparent(menu_);
    gtk_im_context_set_client_widget(im_, nullptr);
    g_object_unref(im_);
    g_object_unref(actions_);
}

bool DesktopText::run(Command command) {
    if ((command != Command::Copy && command != Command::Cut && command != Command::Paste) || !input().second) return false;
    if (command == Command::Copy) copy();
    else if (command == Command::Cut) cut();
    else paste();
    return true;
}

void DesktopText::caretMayHaveMoved() {
    auto [keep, in] = input();
    if (!in || ui::screenHidden() || !keep->window()) return;
    // Where the view draws its caret, else the view itself.
    ui::Rect caret = in->caretRect();
    if (caret.width <= 0 && caret.height <= 0) caret = keep->bounds();
    const ui::Rect at = toArea_(keep->convert(caret, nullptr));
    const int x = static_cast<int>(std::floor(at.x)), y = static_cast<int>(std::floor(at.y));
    GdkRectangle r{x, y, std::max(1, static_cast<int>(std::ceil(at.maxX())) - x),
                   std::max(1, static_cast<int>(std::ceil(at.maxY())) - y)};
    const std::array<int, 4> place{r.x, r.y, r.width, r.height};
    if (told_ == place) return;
    told_ = place;
    gtk_im_context_set_cursor_location(im_, &r);
}

void DesktopText::copy() {
    auto [keep, in] = input();
    if (!in || !in->textMayLeave()) return;
    // Nothing selected, nothing copied: the clipboard keeps what another application put there.
    if (in->selectedRange().length == 0) return;
    pasteboard::Pasteboard::general()->setString(in->selectedText());
}

void DesktopText::cut() {
    auto [keep, in] = input();
    if (!in || !in->textMayLeave() || in->selectedRange().length == 0) return;
    pasteboard::Pasteboard::general()->setString(in->selectedText());
    in->deleteBackward();
    if (changed_) changed_();
}

namespace {

// Text from outside typed into `target` if it is still being edited; an input of one line takes
// line breaks as spaces.
void typeInto(const std::weak_ptr<ui::View>& target, std::optional<std::string> text, const std::function<void()>& changed) {
    auto view = target.lock();
    if (!text || text->empty() || !view || view.get() != ui::View::firstResponder()) return;
    if (ui::TextInput* in = view->textInput(); in && !in->acceptsLineBreaks())
        for (char& c : *text)
            if (c == '\n' || c == '\r') c = ' ';
    if (typeText(*text) && changed) changed();
}

} // namespace

void DesktopText::paste() {
    auto [keep, in] = input();
    if (!in) return;
    std::weak_ptr<ui::View> target = keep;
    auto changed = changed_;
    pasteboard::Pasteboard::general()->requestString(
        [target, changed](std::optional<std::string> text) { typeInto(target, std::move(text), changed); });
}

bool DesktopText::pastePrimary(ui::Point at) {
    ui::View* view = textInputAt(at);
    if (!view) return false;
    auto keep = view->weak_from_this().lock();
    if (ui::View::firstResponder() != view && !view->becomeFirstResponder()) return true;
    view->textInput()->pointerPressed(view->convertFromWindow(at));
    if (changed_) changed_();
    std::weak_ptr<ui::View> target = keep;
    auto changed = changed_;
    readClipboardText(gtk_widget_get_primary_clipboard(area_),
                      [target, changed](std::optional<std::string> text) { typeInto(target, std::move(text), changed); });
    return true;
}

void DesktopText::selectionMayHaveChanged() {
    auto [keep, in] = input();
    if (!in || !in->textMayLeave()) return;
    // The desktop keeps the last selection made, as its entries leave it when they lose theirs.
    const std::string selected = in->selectedText();
    if (selected.empty() || selected == primary_) return;
    primary_ = selected;
    gdk_clipboard_set_text(gtk_widget_get_primary_clipboard(area_), primary_.c_str());
}

bool DesktopText::showMenu(ui::Point at, double x, double y) {
    ui::View* view = textInputAt(at);
    if (!view) return false;
    auto keep = view->weak_from_this().lock();
    // As a long press on the phone's field: it starts editing, then offers the menu.
    if (ui::View::firstResponder() != view && !view->becomeFirstResponder()) return true;
    if (changed_) changed_();
    ui::TextInput* in = view->textInput();
    g_simple_action_set_enabled(G_SIMPLE_ACTION(g_action_map_lookup_action(G_ACTION_MAP(actions_), "copy")),
                                in->textMayLeave() && in->selectedRange().length > 0);
    GdkRectangle r{static_cast<int>(x), static_cast<int>(y), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(menu_), &r);
    gtk_popover_popup(GTK_POPOVER(menu_));
    return true;
}

} // namespace host
