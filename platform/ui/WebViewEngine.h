#pragma once

namespace ui {

// Whether new web elements get the real engine: no factory of the tests is installed (see
// WebView::setEngineFactory). Screens that keep real pages between them ask it first.
bool webViewsMakeRealEngines();

} // namespace ui
