// A backup or partner document: any bytes written to a file and decoded into the restore
// database, as a restore does before it replaces anything. Odd-sized inputs take the
// companion-data path.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "model/MNDataCodec.h"
#include "tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path input = fuzzsupport::dataFolder() / "document.xml";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const nlohmann::json options =
        size % 2 ? nlohmann::json{{backup_options::CompanionDataOnly, true}} : nlohmann::json(nullptr);
    MNDataCodec::CompanionSettings settings;
    MNDataCodec::decodedDatabasePathFromXMLDataAtPath(input, options, &settings);
    return 0;
}
