# Proves that cmake/CheckTouchHandlers.cmake finds a view class that overrides a touch handler
# without answering handlesTouches(), wherever the class is written: it writes a small tree for
# each case and compares the outcome and the file:line it names.
#
#   cmake -DWORK_DIR=<scratch folder> -P cmake/CheckTouchHandlersTest.cmake

cmake_minimum_required(VERSION 3.20)

include("${CMAKE_CURRENT_LIST_DIR}/CheckCases.cmake")

get_filename_component(checker "${CMAKE_CURRENT_LIST_DIR}/CheckTouchHandlers.cmake" ABSOLUTE)
if(NOT WORK_DIR)
  message(FATAL_ERROR "WORK_DIR is not set")
endif()

# name | expected outcome | text the output must hold | file | its text (@ for a semicolon, %LB% and
# %RB% for brackets, which would split or group the list)
set(cases
    "a control that answers|pass|Every touch handler answers|platform/ui/Knob.h|class Knob : public Control {\npublic:\n    bool handlesTouches() const override { return true@ }\n\nprotected:\n    void touchesBegan(const std::vector<Touch>& touches) override@\n}@\n"
    "a view of the screens that does not answer|fail|views/Dial.h:4: Dial overrides touchesBegan but does not answer|views/Dial.h|class Dial : public ui::View {\npublic:\n    void draw(ui::DrawingContext& ctx, const ui::Rect& rect) override@\n    void touchesBegan(const std::vector<ui::Touch>& touches) override@\n}@\n"
    "a class of a source, its bases over two lines, its handler defined inline|fail|calendar/Grid.cpp:6: Cell overrides touchesEnded|calendar/Grid.cpp|namespace {\n\nclass Cell : public ui::View,\n             public ui::SegmentedView {\n    int taps_ = 0@\n    void touchesEnded(const std::vector<ui::Touch>&) override { ++taps_@ }\n}@\n\n} // namespace\n"
    "a nested class that does not answer inside one that does|fail|charts/Chart.h:6: Bar overrides touchesMoved|charts/Chart.h|class Chart : public ui::View {\n    bool handlesTouches() const override { return true@ }\n    void touchesBegan(const std::vector<ui::Touch>& t) override@\n    class Bar : public ui::View {\n        // Drags the bar.\n        void touchesMoved(const std::vector<ui::Touch>& t) final@\n    }@\n}@\n"
    "an answer in a nested class does not answer for the one around it|fail|charts/Chart.h:2: Chart overrides touchesCancelled|charts/Chart.h|struct Chart : ui::View {\n    void touchesCancelled(const std::vector<ui::Touch>& t) override@\n    struct Bar : ui::View {\n        bool handlesTouches() const override { return true@ }\n        void touchesMoved(const std::vector<ui::Touch>& t) override@\n    }@\n}@\n"
    "a controller's and a recogniser's handlers are not a view's|pass|Every touch handler answers|shell/Start.h|class StartScreen : public ui::ViewController {\n    void touchesBegan(const std::vector<ui::Touch>& t) override@\n}@\nclass Swipe : public ui::GestureRecognizer {\n    void touchesEnded(const std::vector<ui::Touch>& t) override@\n}@\n"
    "a call of the superview's handler, a definition outside the class and a declaration only|pass|Every touch handler answers|views/Split.cpp|class Split@\nstruct Hand : ui::View {\n    void tap() { ui::ViewEvents::touchesBegan(*this, {})@ }\n}@\nvoid Split::touchesBegan(const std::vector<ui::Touch>& t) {\n    ui::View::touchesBegan(t)@\n}\n"
    "brackets, a line's end escaped and a one-line class on the way|fail|views/Pad.h:6: Pad overrides touchesBegan|views/Pad.h|// Turns within %LB%0, 1).\n#define TWO \\\n    2\nstruct Empty { int a@ }@\nclass Pad : public ui::View {\n    void touchesBegan(const std::vector<ui::Touch>& t) override@\n}@\n"
    "tests and benchmarks may do as they like|pass|Every touch handler answers|tests/ui/PadTest.cpp|struct Pad : View {\n    void touchesBegan(const std::vector<Touch>& t) override {}\n}@\n")

set(failures 0)
foreach(case ${cases})
  read_one_file_case("${case}")
  string(REPLACE "@" ";" body "${case_body}")
  string(REPLACE "%LB%" "[" body "${body}")
  string(REPLACE "%RB%" "]" body "${body}")
  run_one_file_case("${case_name}" "${case_expected}" "${case_text}" "${checker}" "${case_path}" "${body}" failures)
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} case(s) went wrong")
endif()
message(STATUS "Every case as expected")
