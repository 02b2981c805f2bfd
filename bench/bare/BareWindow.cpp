// The floor of bench_window_start: a GTK 4 application that opens one empty window of the given
// size and runs until it is ended.
//
//   bench_bare_window WIDTH HEIGHT
#include <gtk/gtk.h>

#include <cstdlib>

int main(int argc, char** argv) {
    static int width = argc > 2 ? std::atoi(argv[1]) : 375;
    static int height = argc > 2 ? std::atoi(argv[2]) : 667;
    GtkApplication* app = gtk_application_new("org.example.BareWindow", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(+[](GtkApplication* a, gpointer) {
                         GtkWidget* window = gtk_application_window_new(a);
                         gtk_window_set_title(GTK_WINDOW(window), "Bare");
                         gtk_window_set_default_size(GTK_WINDOW(window), width, height);
                         gtk_window_present(GTK_WINDOW(window));
                     }),
                     nullptr);
    char* args[] = {argv[0], nullptr};
    int status = g_application_run(G_APPLICATION(app), 1, args);
    g_object_unref(app);
    return status;
}
