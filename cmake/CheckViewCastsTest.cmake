# Proves that cmake/CheckViewCasts.cmake finds a cast that asks a view what it is, however it is
# written, and leaves casts that find an object alone: it writes a small tree for each case and
# compares the outcome and the file:line it names.
#
#   cmake -DWORK_DIR=<scratch folder> -P cmake/CheckViewCastsTest.cmake

cmake_minimum_required(VERSION 3.20)

include("${CMAKE_CURRENT_LIST_DIR}/CheckCases.cmake")

get_filename_component(checker "${CMAKE_CURRENT_LIST_DIR}/CheckViewCasts.cmake" ABSOLUTE)
if(NOT WORK_DIR)
  message(FATAL_ERROR "WORK_DIR is not set")
endif()

# name | expected outcome | text the output must hold | file | its text (@ for a semicolon, %LB% and
# %RB% for brackets, which would split or group the list)
set(cases
    "a paste that asks whether the view is a text field|fail|app/Paste.cpp:4: a cast to TextField|app/Paste.cpp|void typeInto(ui::View* view, std::string& text) {\n    // A one-line field takes line breaks as spaces.\n    bool oneLine = false@\n    if (dynamic_cast<ui::TextField*>(view))\n        oneLine = true@\n}\n"
    "a touch's road chosen by whether the view is a control|fail|platform/ui/Route.cpp:2: a cast to Control|platform/ui/Route.cpp|void route(View* v) {\n    bool control = dynamic_cast<Control*>(v) != nullptr@\n}\n"
    "a control kept and asked whether it is on, the cast over two lines, after one that is fine|fail|platform/ui/Tab.cpp:3: a cast to Control|platform/ui/Tab.cpp|bool skip(const View& v) {\n    auto cell = dynamic_cast<const TableViewCell*>(v.superview())@\n    if (auto c = dynamic_cast<\n            const Control*>(&v)@ c && !c->isEnabled())\n        return true@\n    return cell != nullptr@\n}\n"
    "a shared pointer cast to what takes text|fail|app/Keys.h:1: a cast to TextInput|app/Keys.h|inline auto editing(std::shared_ptr<ui::View> v) { return std::dynamic_pointer_cast<ui::TextInput>(v)@ }\n"
    "the cell around a view, a template's sender and a field's delegate are objects found|pass|No cast asks a view what it is|platform/ui/Cell.cpp|TableViewCell* cellOf(View* v) { return dynamic_cast<TableViewCell*>(v)@ }\ntemplate <class S> void send(Control& c) { S* s = dynamic_cast<S*>(&c)@ }\nauto* d = dynamic_cast<TextFieldDelegate*>(object)@\nint a%LB%2%RB%@\n"
    "a cast named in a comment|pass|No cast asks a view what it is|app/Notes.cpp|// Once this asked dynamic_cast<TextField*>(view) and chose by it.\nint x = 0@\n"
    "a screen may use a field's own calls|pass|No cast asks a view what it is|online/Account.cpp|if (auto f = std::dynamic_pointer_cast<ui::TextField>(v)) f->setText(name)@\n"
    "tests may do as they like|pass|No cast asks a view what it is|tests/ui/KeysTest.cpp|EXPECT_TRUE(dynamic_cast<Control*>(v))@\n")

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
