/* A stand-in for one library the program loads on first use, under its real name, telling the
   version in MENOLIA_FAKE_VERSION ("4.7.1"): the floors' test loads it in place of the real one. */
#include <stdio.h>
#include <stdlib.h>

static unsigned versionPart(int which) {
    unsigned parts[3] = {0, 0, 0};
    const char* text = getenv("MENOLIA_FAKE_VERSION");
    if (text) sscanf(text, "%u.%u.%u", &parts[0], &parts[1], &parts[2]);
    return parts[which];
}

#if defined(FAKE_GTK) || defined(FAKE_WEBKIT) || defined(FAKE_SOUP)
#if defined(FAKE_GTK)
#define FAKE_NAME(part) gtk_get_##part##_version
#elif defined(FAKE_WEBKIT)
#define FAKE_NAME(part) webkit_get_##part##_version
#else
#define FAKE_NAME(part) soup_get_##part##_version
#endif
unsigned FAKE_NAME(major)(void) { return versionPart(0); }
unsigned FAKE_NAME(minor)(void) { return versionPart(1); }
unsigned FAKE_NAME(micro)(void) { return versionPart(2); }
#endif

#ifdef FAKE_CURL
/* The first fields of curl_version_info_data. */
struct VersionInfo {
    int age;
    const char* version;
    unsigned int version_num;
};
struct VersionInfo* curl_version_info(int which) {
    static struct VersionInfo info;
    static char text[32];
    (void)which;
    snprintf(text, sizeof text, "%u.%u.%u", versionPart(0), versionPart(1), versionPart(2));
    info.version = text;
    info.version_num = versionPart(0) << 16 | versionPart(1) << 8 | versionPart(2);
    return &info;
}
#endif

#ifdef FAKE_SECRET
void* secret_value_new(const char* secret, long length, const char* type) {
    (void)secret, (void)length, (void)type;
    return 0;
}
#ifdef FAKE_SECRET_AT_FLOOR
/* The function the floor's release added. */
const char* secret_value_get_text(void* value) {
    (void)value;
    return "at the floor";
}
#endif
#endif
