// A floor of bench_launch: the simplest program doing the launch's work. It opens the store's
// file, reads every row of every table and prints it, then lays out and draws one screen of
// text with the text stack the application draws with (fontconfig, pango, cairo).
//
//   bench_bare_text_launch DATABASE-FILE
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Every row of every table, one line a row with its columns separated by '|', as sqlite3 prints
// them; the first lines also go into `screen`.
bool printEveryRow(sqlite3* db, std::string& screen) {
    std::vector<std::string> tables;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    while (sqlite3_step(stmt) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    int lines = 0;
    for (const std::string& table : tables) {
        // Names come from the file's own schema; quoted as identifiers.
        std::string sql = "SELECT * FROM \"";
        for (char c : table) sql += c == '"' ? std::string("\"\"") : std::string(1, c);
        sql += "\"";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return false;
        const int columns = sqlite3_column_count(stmt);
        std::string line;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            line.clear();
            for (int i = 0; i < columns; ++i) {
                if (i > 0) line += '|';
                if (const unsigned char* text = sqlite3_column_text(stmt, i))
                    line.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
            }
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), stdout);
            if (lines++ < 40) screen += line;
        }
        sqlite3_finalize(stmt);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_bare_text_launch DATABASE-FILE\n");
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    std::string screen;
    const bool read = printEveryRow(db, screen);
    sqlite3_close(db);
    if (!read) return 1;

    // One screen of the phone's size, its text laid out in the system's fonts.
    FcInit();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 375, 667);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 13px");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, 355 * PANGO_SCALE);
    pango_layout_set_height(layout, 647 * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout, screen.c_str(), static_cast<int>(screen.size()));
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 10, 10);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(surface);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return drawn ? 0 : 1;
}
