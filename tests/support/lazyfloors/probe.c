/* Loads one library the program loads on first use through the program's own stubs, as the
   program does: asks whether it is usable, twice, then calls one of its functions and prints
   what it answered. "missing" calls one the stand-in lacks. The floors' test reads what it says. */
#include <stdbool.h>
#include <stdio.h>
#include <string.h>

bool menolia_lazy_usable(const char* library) __attribute__((weak));

unsigned gtk_get_major_version(void);
void* gtk_window_new(void);
unsigned webkit_get_major_version(void);
unsigned soup_get_major_version(void);
struct VersionInfo {
    int age;
    const char* version;
    unsigned int version_num;
};
struct VersionInfo* curl_version_info(int which);
const char* secret_value_get_text(void* value);

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* library = argv[1];
    if (menolia_lazy_usable) {
        const bool usable = menolia_lazy_usable(library) && menolia_lazy_usable(library);
        printf("%s\n", usable ? "usable" : "refused");
        fflush(stdout);
        if (!usable) return 0;
    }
    if (argc > 2 && strcmp(argv[2], "missing") == 0) {
        printf("called %p\n", gtk_window_new());
    } else if (strcmp(library, "gtk-4") == 0) {
        printf("called %u\n", gtk_get_major_version());
    } else if (strcmp(library, "webkitgtk-6.0") == 0) {
        printf("called %u\n", webkit_get_major_version());
    } else if (strcmp(library, "soup-3.0") == 0) {
        printf("called %u\n", soup_get_major_version());
    } else if (strcmp(library, "curl") == 0) {
        printf("called %s\n", curl_version_info(0)->version);
    } else if (strcmp(library, "secret-1") == 0) {
        printf("called %s\n", secret_value_get_text(0));
    } else {
        return 2;
    }
    return 0;
}
