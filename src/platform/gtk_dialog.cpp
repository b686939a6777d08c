// The open-file dialog: GtkFileChooserNative (a portal where one is in use)
// with the one filter "iNes File Format". While it runs, SDL's events are
// pumped so that a quit request or an ending signal cancels the dialog.
#include "platform/gtk_dialog.h"
#include "platform/sdl.h"

#include <SDL.h>
#include <gtk/gtk.h>

#include <cstdio>

namespace platform::sdl {

namespace {

constexpr guint QuitPollMs = 50;

gboolean CancelOnQuit(gpointer dialog) {
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0 || EndSignalled()) {
        gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog));
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

void DrainGtkEvents() {
    while (gtk_events_pending())
        gtk_main_iteration();
}

} // namespace

const char* ImageFilterPattern() { return "*.[nN][eE][sS]"; }

DialogResult RunImageDialog(std::string& path) {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "vobix: cannot open the file chooser (GTK did not start)\n");
        return DialogResult::Failed;
    }
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        "Open", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "iNes File Format");
    gtk_file_filter_add_pattern(filter, ImageFilterPattern());
    gtk_file_chooser_add_filter(chooser, filter);
    if (gchar* here = g_get_current_dir()) {
        gtk_file_chooser_set_current_folder(chooser, here);
        g_free(here);
    }

    const guint watch = g_timeout_add(QuitPollMs, CancelOnQuit, dialog);
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
    if (GSource* source = g_main_context_find_source_by_id(nullptr, watch))
        g_source_destroy(source);

    DialogResult result = DialogResult::Cancelled;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            path = name;
            result = DialogResult::Chosen;
            g_free(name);
        }
    }
    g_object_unref(dialog);
    DrainGtkEvents();
    return result;
}

} // namespace platform::sdl
