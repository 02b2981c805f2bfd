/*
 * Keeps a text until the view loads and then shows it in a text view.
 */
#pragma once
#include <memory>
#include <string>

#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

// A plain text to read (the partner invitation's preview, say).
class MNTextViewController : public ui::ViewController {
public:
    explicit MNTextViewController(std::string interfaceFile = "MNTextViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    const std::string& content() const { return content_; }
    // Only stores the text: a text view that has already loaded goes on showing the earlier one.
    void setContent(std::string content) { content_ = std::move(content); }
    // Null until loadView has run.
    const std::shared_ptr<ui::TextView>& textView() const { return textView_; }

    void loadView() override;
    void viewDidLoad() override;

private:
    std::string interfaceFile_;
    std::string content_;
    std::shared_ptr<ui::TextView> textView_;
};
