// A window to drag from: pressing anywhere in it and moving starts a drag of the given URI
// (a text/uri-list, as a file manager or a browser's link gives it).
//   qv-drag-source URI
// A window test drags from it onto the program with real X input (xdotool).
#include <gtk/gtk.h>
#include <string.h>

static const char* uri;

static GdkContentProvider* prepare(GtkDragSource* source, double x, double y, gpointer data) {
  (void)source; (void)x; (void)y; (void)data;
  GString* list = g_string_new(uri);
  g_string_append(list, "\r\n");
  GBytes* bytes = g_string_free_to_bytes(list);
  GdkContentProvider* provider = gdk_content_provider_new_for_bytes("text/uri-list", bytes);
  g_bytes_unref(bytes);
  return provider;
}

static void activate(GtkApplication* app, gpointer data) {
  (void)data;
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "qv drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  GtkWidget* label = gtk_label_new("drag me");
  GtkDragSource* source = gtk_drag_source_new();
  gtk_drag_source_set_actions(source, GDK_ACTION_COPY | GDK_ACTION_LINK | GDK_ACTION_MOVE);
  g_signal_connect(source, "prepare", G_CALLBACK(prepare), NULL);
  gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(source));
  gtk_window_set_child(GTK_WINDOW(window), label);
  gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  uri = argv[1];
  GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
  char* args[] = {argv[0], NULL};
  int status = g_application_run(G_APPLICATION(app), 1, args);
  g_object_unref(app);
  return status;
}
