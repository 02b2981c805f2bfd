// The oldest notes file: any bytes, binary or XML property list, through the keyed-archive
// decoder and the Note conversion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/Note.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (auto notes = Note::notesFromArchiveData(bytes)) {
        std::size_t length = 0;
        for (const Note& note : *notes) length += note.description().size();
        if (length == SIZE_MAX) return -1; // keeps the descriptions from being optimised away
    }
    return 0;
}
