#pragma once
#include <functional>

// Many notes saved or removed as one change (a catalogue entry taken out of every note, a repair
// of their temperatures, a note moved): while one of these lives, each note is still told to the
// notes' delegate as its own save or removal would be, and a listener may answer the lot once,
// when the outermost ends. They nest, and may be kept across turns of the main loop. Main thread
// only.
class NotesToldTogether {
public:
    NotesToldTogether();
    ~NotesToldTogether();
    NotesToldTogether(const NotesToldTogether&) = delete;
    NotesToldTogether& operator=(const NotesToldTogether&) = delete;

    // Whether one lives now.
    static bool open();
    // Runs `ended` once the outermost one has ended; at once when none lives.
    static void whenEnded(std::function<void()> ended);
};
