// GTK 3 + WebKitGTK (4.1 API) implementation of the platform shell.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge_script.h"
#include "shell.h"

// Declared outside the namespace so that the names link to global definitions.
extern const unsigned char kVelmarisWindowIcon[];
extern const std::size_t kVelmarisWindowIconSize;

namespace velmaris {
namespace {

// Decodes the embedded PNG and gives it to the window. A failure at any step leaves the window
// without this icon and does not stop the start.
void setWindowIcon(GtkWindow* window) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return;
  if (gdk_pixbuf_loader_write(loader, kVelmarisWindowIcon, kVelmarisWindowIconSize, nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    // The image is complete only after the loader was closed. The loader owns it and the window
    // takes its own reference, so releasing the loader below does not take the icon away.
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, icon);
  }
  g_object_unref(loader);
}

// Both handler names are also spelled out in the bridge script, as handlers.velmaris and
// handlers.velmarisTexts, and this one again in the signal name that run connects. A change must
// be made in each place.
constexpr const char* kMessageHandlerName = "velmaris";
constexpr const char* kTextsHandlerName = "velmarisTexts";
constexpr const char* kTextsFailedMessage = "ファイルを読み込めませんでした";
// Names the folder under the user's data and cache directories. A different value would make
// WebKit start with empty storage.
constexpr const char* kDataFolderIdentifier = "jp.torvanell.velmaris";
constexpr const char* kNotFoundBody = "見つかりません";

// Nothing may unwind into GLib or WebKit: what a callback throws ends there.
template <class Body>
void stopAtCallback(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

// Runs a task on the main loop, from any thread.
void dispatchToMain(std::function<void()> task) {
  // GLib carries a plain pointer, so the task moves to the heap and the destroy callback deletes
  // it after it ran.
  auto* boxed = new std::function<void()>(std::move(task));
  // When the calling thread already owns the main context, GLib runs the task inside this call
  // instead of queueing it. Callers must therefore not hold a lock the task takes, nor count on
  // the task running later.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        stopAtCallback(*static_cast<std::function<void()>*>(data));
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Sends events to the page from any thread. The mutex guards the view pointer, while the view
// itself is used in tasks on the main thread. Those tasks capture this, so the sink must outlive
// them.
class GtkEventSink final : public EventSink {
 public:
  void setView(WebKitWebView* view) {
    std::lock_guard lock(mutex_);
    view_ = view;
  }
  void emit(std::string_view event, const Json& payload) override {
    // Name and payload are written as JSON, which makes them literals in the script: event "x"
    // with {"a":1} ends in __velmarisDeliverEvent("x",{"a":1}). The test in front makes the script
    // do nothing where the bridge was not installed. Invalid UTF-8 in the payload is replaced
    // instead of throwing.
    std::string script = "window.__velmarisDeliverEvent && window.__velmarisDeliverEvent(" +
                         Json(std::string(event)).dump() + "," + payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
    // The script text was finished on the caller's thread, so the payload reference need not live
    // until the task runs.
    dispatchToMain([this, script = std::move(script)] {
      WebKitWebView* view = nullptr;
      {
        std::lock_guard lock(mutex_);
        view = view_;
      }
      // The pointer is null before run sets the view and after the main loop ended; events from
      // those times are dropped.
      if (view != nullptr)
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
  }

 private:
  std::mutex mutex_;
  WebKitWebView* view_ = nullptr;
};

// Asks the user through native choosers, or takes the answer from a file when one was given. With
// a file the answer may run before openFile or chooseFolder returns, if the caller is on the main
// thread; with a chooser it comes later from the response signal.
class GtkDialogs final : public NativeDialogs {
 public:
  explicit GtkDialogs(std::optional<std::string> answersFile) : answersFile_(std::move(answersFile)) {}
  void setParent(GtkWindow* parent) { parent_ = parent; }

  void openFile(std::string title, std::vector<FileFilter> filters, PathAnswer answer) override {
    if (answersFile_) return answerFromFile(std::move(answer));
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), parent_, GTK_FILE_CHOOSER_ACTION_OPEN,
                                                                "開く", "キャンセル");
    for (const auto& filter : filters) {
      GtkFileFilter* f = gtk_file_filter_new();
      gtk_file_filter_set_name(f, filter.name.c_str());
      for (const auto& pattern : filter.patterns) gtk_file_filter_add_pattern(f, pattern.c_str());
      // The chooser takes over the new filter's floating reference, so there is nothing to release
      // here.
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), f);
    }
    run(chooser, std::move(answer));
  }

  void chooseFolder(std::string title, PathAnswer answer) override {
    if (answersFile_) return answerFromFile(std::move(answer));
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        title.c_str(), parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "選択", "キャンセル");
    run(chooser, std::move(answer));
  }

 private:
  void answerFromFile(PathAnswer answer) {
    // The file is read anew for each dialog, on the caller's thread, so its content may change
    // between two dialogs.
    auto path = readDialogAnswer(*answersFile_);
    dispatchToMain([answer = std::move(answer), path = std::move(path)] { answer(path); });
  }

  static void run(GtkFileChooserNative* chooser, PathAnswer answer) {
    // The dialog outlives this call, so the answer is boxed on the heap. The response handler
    // takes ownership of the box and also drops the reference to the chooser made by its
    // constructor.
    auto* boxed = new PathAnswer(std::move(answer));
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                       std::unique_ptr<PathAnswer> answer(static_cast<PathAnswer*>(data));
                       gchar* name = response == GTK_RESPONSE_ACCEPT
                                         ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                                         : nullptr;
                       // An exception from the answer stops here, so the name and the dialog below
                       // are still released. A cancelled dialog leaves path empty as nullopt,
                       // which differs from the empty string of a remote choice.
                       stopAtCallback([&] {
                         std::optional<std::string> path;
                         // A chosen entry without a local path (a remote location) answers "".
                         if (response == GTK_RESPONSE_ACCEPT) path = name != nullptr ? std::string(name) : std::string();
                         (*answer)(path);
                       });
                       g_free(name);
                       g_object_unref(dialog);
                     }),
                     boxed);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  }

  std::optional<std::string> answersFile_;
  GtkWindow* parent_ = nullptr;
};

// The state handed as user data to the C callbacks. The pointers are borrowed: run fills in
// context, commands, view and window, and the window's destroy handler sets window back to null,
// so callbacks must test it.
struct ShellRuntime {
  const AppContext* context = nullptr;
  Shell::FileRoute fileRoute;
  Shell::TextRoute textRoute;
  const CommandTable* commands = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool automation = false;
};

void finishWithStatus(WebKitURISchemeRequest* request, int status, const std::string& type, const std::string& body,
                      const std::string* csp) {
  // Copies the body, so the caller's string may go as soon as this function returns even if WebKit
  // reads the stream later.
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  // WebKit wants the bare MIME type here; the charset travels in the header.
  const std::string mime = type.substr(0, type.find(';'));
  // The cut above turns "text/html; charset=utf-8" into "text/html". Without a semicolon find
  // gives npos, and substr keeps the whole type, as for "image/png".
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (csp != nullptr) soup_message_headers_append(headers, "Content-Security-Policy", csp->c_str());
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These drop the references made here; the request holds its own for as long as it needs them.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Answers one request of the app scheme. The file route is asked first, and only when it declines
// with nullopt are the embedded assets searched. The content-security policy is attached to
// embedded documents, not to routed files or errors.
void answerAssetRequest(WebKitURISchemeRequest* request, const ShellRuntime* runtime) {
  const char* host = nullptr;
  // The ENCODED flag keeps percent escapes in the path, so "%2e%2e" arrives as written and is not
  // turned into "..".
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  if (uri != nullptr) host = g_uri_get_host(uri);
  // host points into the parsed URI, so it has to be compared before the URI is released; the path
  // is copied for the same reason.
  bool ourHost = host != nullptr && std::string_view(host) == "localhost";
  std::string path = uri != nullptr ? g_uri_get_path(uri) : "";
  if (uri != nullptr) g_uri_unref(uri);
  if (ourHost && runtime->fileRoute) {
    if (auto file = runtime->fileRoute(path)) {
      // The route's answer has two layers: the outer optional says whether the path is its own,
      // the inner result whether reading worked. A failed read answers 409 with its message and
      // does not fall through to the assets.
      if (*file)
        finishWithStatus(request, 200, "application/octet-stream", file->value(), nullptr);
      else
        finishWithStatus(request, 409, "text/plain; charset=utf-8", file->error(), nullptr);
      return;
    }
  }
  std::optional<ServedAsset> asset;
  if (ourHost) asset = serveAsset(runtime->context->assets, path);
  // A foreign host, an unknown path and a blob that does not decompress all end in the same 404.
  if (!asset) {
    finishWithStatus(request, 404, "text/plain; charset=utf-8", kNotFoundBody, nullptr);
    return;
  }
  finishWithStatus(request, 200, asset->contentType, asset->body,
                   asset->isDocument ? &runtime->context->config.contentSecurityPolicy : nullptr);
}

void serveAssetRequest(WebKitURISchemeRequest* request, gpointer data) {
  // Set as the last step, so it stays false when an exception cut the answer short. The request is
  // then finished with an error, since otherwise the page would wait for a reply that does not
  // come.
  bool served = false;
  stopAtCallback([&] {
    answerAssetRequest(request, static_cast<const ShellRuntime*>(data));
    served = true;
  });
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "画面の部品を読み込めませんでした");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

// Passes a page message to the command table and sends the result back as a JSON envelope. The
// command may answer after this function returned and from another thread, so the reply and the
// script context are kept by reference until the task on the main thread has used them.
void answerScriptMessage(JSCValue* message, WebKitScriptMessageReply* reply, const ShellRuntime* runtime) {
  std::string text;
  // A message that is not a string leaves the text empty; it still goes to the command table, so
  // that the page gets an answer.
  if (jsc_value_is_string(message)) {
    gchar* raw = jsc_value_to_string(message);
    text = raw;
    g_free(raw);
  }
  webkit_script_message_reply_ref(reply);
  // The reply value is made in the context that sent the message.
  JSCContext* jsContext = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  // Copies of the answer share this flag. A second answer would return a value twice and release
  // the two references twice, so only the first call gets through.
  auto sent = std::make_shared<std::once_flag>();
  CommandReply answer = [reply, sent, jsContext](CommandResult result) {
    Json envelope = result.ok() ? Json{{"ok", true}, {"value", result.value()}}
                                : Json{{"ok", false}, {"error", result.error()}};
    std::string body = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::call_once(*sent, [&] {
      dispatchToMain([reply, jsContext, body = std::move(body)] {
        // A C string is enough here, because JSON writes U+0000 as an escape and the body holds no
        // zero byte.
        JSCValue* value = jsc_value_new_string(jsContext, body.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        g_object_unref(jsContext);
        webkit_script_message_reply_unref(reply);
      });
    });
  };
  runtime->commands->invokeMessage(text, answer);
}

gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  stopAtCallback([&] { answerScriptMessage(message, reply, static_cast<const ShellRuntime*>(data)); });
  // TRUE tells WebKit that the message is handled here; the reference taken on the reply allows
  // the answer to follow later.
  return TRUE;
}

// A text answer as the page takes it: an array of strings (null for a file
// that could not be read), or the failure's message as one string. Made on the
// window's thread, in the context that sent the request.
JSCValue* textsAnswer(JSCContext* context, const Result<std::vector<std::optional<std::string>>>& texts) {
  if (!texts) return jsc_value_new_string(context, texts.error().c_str());
  // The array owns one reference to each value added and drops it when the array is released. The
  // script array made at the end holds its own.
  GPtrArray* items = g_ptr_array_new_full(static_cast<guint>(texts->size()), g_object_unref);
  for (const auto& text : *texts) {
    if (!text) {
      g_ptr_array_add(items, jsc_value_new_null(context));
      continue;
    }
    // From bytes, not a C string: a text may hold U+0000.
    GBytes* bytes = g_bytes_new_static(text->data(), text->size());
    // The bytes borrow the text's memory, which works because the string is made while texts is
    // still alive.
    g_ptr_array_add(items, jsc_value_new_string_from_bytes(context, bytes));
    g_bytes_unref(bytes);
  }
  JSCValue* answer = jsc_value_new_array_from_garray(context, items);
  g_ptr_array_unref(items);
  return answer;
}

// Reads on the pool, answers on the window's thread: the window keeps
// drawing and several requests read at once.
void answerTextsMessage(JSCValue* message, WebKitScriptMessageReply* reply, const ShellRuntime* runtime) {
  std::string request;
  if (jsc_value_is_string(message)) {
    gchar* raw = jsc_value_to_string(message);
    request = raw;
    g_free(raw);
  }
  webkit_script_message_reply_ref(reply);
  JSCContext* jsContext = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  // Has no once flag, unlike a command's reply, so each path must call it a single time: it
  // releases the references to the reply and the context.
  auto answer = [reply, jsContext](Result<std::vector<std::optional<std::string>>> texts) {
    dispatchToMain([reply, jsContext, texts = std::move(texts)] {
      JSCValue* value = textsAnswer(jsContext, texts);
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      g_object_unref(jsContext);
      webkit_script_message_reply_unref(reply);
    });
  };
  // The pool task uses this pointer after the function returned, so the route must stay in place
  // and unchanged while requests are running.
  const Shell::TextRoute* route = runtime->textRoute ? &runtime->textRoute : nullptr;
  if (route == nullptr) return answer(Failure{std::string(kTextsFailedMessage)});
  try {
    runtime->commands->pool().run([route, request = std::move(request), answer]() mutable {
      // Starts as a failure, so a route that throws still produces an answer for the page.
      Result<std::vector<std::optional<std::string>>> texts = Failure{std::string(kTextsFailedMessage)};
      try {
        texts = (*route)(request);
      } catch (...) {
      }
      answer(std::move(texts));
    });
  } catch (...) {
    // The task could not be handed to the pool, so the answer is given from here.
    answer(Failure{std::string(kTextsFailedMessage)});
  }
}

gboolean onTextsMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  stopAtCallback([&] { answerTextsMessage(message, reply, static_cast<const ShellRuntime*>(data)); });
  return TRUE;
}

// The window's title follows the page's: the page names the comparison it
// shows. An empty title puts the configured one back.
constexpr glong kMaxWindowTitleChars = 512;

void onTitleChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
  stopAtCallback([&] {
    const auto* runtime = static_cast<const ShellRuntime*>(data);
    // The title may still change after the window was destroyed.
    if (runtime->window == nullptr) return;
    const gchar* title = webkit_web_view_get_title(view);
    if (title == nullptr || *title == '\0' || !g_utf8_validate(title, -1, nullptr)) {
      gtk_window_set_title(runtime->window, runtime->context->config.mainWindow.title.c_str());
      return;
    }
    // Length and cut are counted in characters, not bytes, so a multi-byte character is not split:
    // a title of 600 characters shows its first 512. The validation above must come first, because
    // these functions expect valid UTF-8.
    gchar* shown = g_utf8_substring(title, 0, std::min<glong>(g_utf8_strlen(title, -1), kMaxWindowTitleChars));
    gtk_window_set_title(runtime->window, shown);
    g_free(shown);
  });
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // FALSE leaves other decisions, such as those about responses, to WebKit. It also ensures that
  // the cast below gets a navigation decision.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view target = uri != nullptr ? uri : "";
  // The window only ever shows the embedded interface; nothing navigates it elsewhere.
  bool allowed = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                 (target.starts_with(std::string(kAssetOrigin) + "/") || target == "about:blank");
  if (allowed)
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A new window is never made: the request ends here, before WebKit loads anything.
GtkWidget* onCreateWebView(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Speculative connections the engine would open on its own (link hints, early
// hints). With these off a page script has only fetches and navigations left,
// which the policy and the closed network below stop.
constexpr const char* kSpeculativeNetworkFeatures[] = {"LinkPreconnect", "LinkPreconnectEarlyHints", "LinkDNSPrefetch",
                                                       "LinkPrefetch"};

void disableSpeculativeNetworking(WebKitSettings* settings) {
  // Features are found by identifier at run time, so a name this WebKit does not list is passed
  // over without an error.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    for (const char* name : kSpeculativeNetworkFeatures)
      if (std::string_view(webkit_feature_get_identifier(feature)) == name)
        webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
  g_object_set(settings, "enable-dns-prefetching", FALSE, "enable-webrtc", FALSE, nullptr);
}

// The page's only network is a proxy inside this process that closes every
// connection it is given: whatever gets past the page's policy reaches nothing,
// not even another program on this machine. The interface itself comes through
// the custom scheme and needs no network.
class ClosedNetwork {
 public:
  ClosedNetwork() {
    service_ = g_socket_service_new();
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system choose a free port; the bound address then tells which one it was. If
    // listening fails, port_ stays 0.
    GSocketAddress* wanted = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* bound = nullptr;
    if (g_socket_listener_add_address(G_SOCKET_LISTENER(service_), wanted, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr)) {
      port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
      g_object_unref(bound);
    }
    g_object_unref(wanted);
    g_object_unref(loopback);
    // The signal arrives through the main loop. Closing the stream at once ends the connection
    // without reading from it, and TRUE stops further handlers.
    g_signal_connect(service_, "incoming", G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*,
                                                          gpointer) -> gboolean {
                       g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
                       return TRUE;
                     }),
                     nullptr);
    g_socket_service_start(service_);
  }
  ~ClosedNetwork() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
  }
  // The destructor releases a raw pointer, so a copy would release the same service twice.
  ClosedNetwork(const ClosedNetwork&) = delete;
  ClosedNetwork& operator=(const ClosedNetwork&) = delete;

  void applyTo(WebKitWebsiteDataManager* manager) const {
    // Without a port of our own, a proxy address nothing can listen on (port 0).
    const std::string proxy = "http://127.0.0.1:" + std::to_string(port_);
    // The empty list means that no host bypasses the proxy, not even loopback addresses.
    const gchar* noExceptions[] = {nullptr};
    WebKitNetworkProxySettings* proxySettings = webkit_network_proxy_settings_new(proxy.c_str(), noExceptions);
    webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxySettings);
    webkit_network_proxy_settings_free(proxySettings);
  }

 private:
  GSocketService* service_ = nullptr;
  guint16 port_ = 0;
};

// Shows the page's alert and confirm as GTK dialogs. Returning FALSE leaves other kinds, and those
// of an automated session, to WebKit.
gboolean onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  const auto* runtime = static_cast<const ShellRuntime*>(data);
  if (runtime->automation) return FALSE;  // the automation session answers prompts itself
  auto type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  GtkWidget* native = gtk_message_dialog_new(
      GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))), GTK_DIALOG_MODAL,
      type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
      webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(native), runtime->context->config.productName.c_str());
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) gtk_dialog_add_button(GTK_DIALOG(native), "キャンセル", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(native), "OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(native), GTK_RESPONSE_OK);
  // Runs a nested main loop: the page's script waits for the answer, while other events and
  // dispatched tasks are still handled.
  gint response = gtk_dialog_run(GTK_DIALOG(native));
  gtk_widget_destroy(native);
  // Anything but OK counts as a refusal, including Escape and closing the dialog.
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
  return TRUE;
}

// Resolves once the page marked its first painted frame.
constexpr const char* kFirstPaintProbe = R"JS(
  return await new Promise((resolve) => {
    const check = () => document.documentElement.dataset.velmarisReady === 'true' ? resolve(true) : requestAnimationFrame(check);
    check();
  });)JS";

void onLoadChangedForProbe(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // A finished load does not mean a painted page, so the probe script then waits for the page's
  // own mark.
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(
      view, kFirstPaintProbe, -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject*, GAsyncResult*, gpointer) {
        std::fputs("first-paint\n", stdout);
        // Output to a pipe is buffered, so without the flush a waiting process would see the line
        // late.
        std::fflush(stdout);
        gtk_main_quit();
      },
      nullptr);
}

WebKitWebView* onAutomationCreateWebView(WebKitAutomationSession*, gpointer data) {
  // The session gets the window's existing view instead of a new one. That view has to be created
  // as controlled by automation, which run does.
  return static_cast<ShellRuntime*>(data)->view;
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "velmaris");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(onAutomationCreateWebView), data);
}

// Owns the window's parts and runs the main loop. The address of runtime_ is handed to the
// callbacks, so the object must stay where it is while they can fire. Routes are read without a
// lock and belong in place before run starts serving.
class GtkShell final : public Shell {
 public:
  explicit GtkShell(const ShellOptions& options) : options_(options), dialogs_(options.dialogAnswersFile) {}

  EventSink& events() override { return events_; }
  NativeDialogs& dialogs() override { return dialogs_; }
  void setFileRoute(FileRoute route) override { runtime_.fileRoute = std::move(route); }
  void setTextRoute(TextRoute route) override { runtime_.textRoute = std::move(route); }

  void present() override {
    dispatchToMain([this] {
      // Tested inside the task, not before it, because the window may be destroyed while the task
      // waits.
      if (runtime_.window != nullptr) gtk_window_present(runtime_.window);
    });
  }

  void close() override {
    dispatchToMain([this] {
      // Closes as the user would; the destroy handler then clears the pointer and ends the main
      // loop.
      if (runtime_.window != nullptr) gtk_window_close(runtime_.window);
    });
  }

  int run(const AppContext& context, const CommandTable& commands) override {
    // Only addresses are kept, so context and commands must live until run has returned.
    runtime_.context = &context;
    runtime_.commands = &commands;
    runtime_.automation = options_.automation;

    gchar* dataDir = g_build_filename(g_get_user_data_dir(), kDataFolderIdentifier, nullptr);
    gchar* cacheDir = g_build_filename(g_get_user_cache_dir(), kDataFolderIdentifier, nullptr);
    WebKitWebsiteDataManager* dataManager = webkit_website_data_manager_new(
        "base-data-directory", dataDir, "base-cache-directory", cacheDir, nullptr);
    g_free(dataDir);
    g_free(cacheDir);
    // The proxy is set before a context or view exists, so the first load is already covered by
    // it.
    closedNetwork_.applyTo(dataManager);
    WebKitWebContext* webContext = webkit_web_context_new_with_website_data_manager(dataManager);
    g_object_unref(dataManager);

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(webContext);
    const std::string scheme(kAssetScheme);
    // The page's scheme is not HTTPS, so WebKit has to be told to treat it as secure and, in the
    // next line, to allow CORS requests to it.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    webkit_web_context_register_uri_scheme(webContext, scheme.c_str(), serveAssetRequest, &runtime_, nullptr);

    if (options_.automation) {
      webkit_web_context_set_automation_allowed(webContext, TRUE);
      g_signal_connect(webContext, "automation-started", G_CALLBACK(onAutomationStarted), &runtime_);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The null lists put no limit on the addresses the script is injected into; the script itself
    // checks the origin and returns early elsewhere.
    WebKitUserScript* bridge =
        webkit_user_script_new(std::string(kBridgeScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
    // Each signal is connected before its handler is registered, so no message can arrive without
    // a receiver.
    g_signal_connect(content, "script-message-with-reply-received::velmaris", G_CALLBACK(onScriptMessage), &runtime_);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandlerName, nullptr);
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + kTextsHandlerName).c_str(),
                     G_CALLBACK(onTextsMessage), &runtime_);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kTextsHandlerName, nullptr);

    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
        "enable-write-console-messages-to-stdout", options_.automation ? TRUE : FALSE, nullptr);
    disableSpeculativeNetworking(settings);
    // The context and the automation flag can only be given at construction, hence g_object_new
    // with properties.
    runtime_.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webContext,
                                                 "user-content-manager", content, "settings", settings,
                                                 "is-controlled-by-automation", options_.automation ? TRUE : FALSE,
                                                 nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    // Connected before the first load, so that load passes through the same policy check as later
    // ones.
    g_signal_connect(runtime_.view, "decide-policy", G_CALLBACK(onDecidePolicy), &runtime_);
    g_signal_connect(runtime_.view, "create", G_CALLBACK(onCreateWebView), nullptr);
    g_signal_connect(runtime_.view, "script-dialog", G_CALLBACK(onScriptDialog), &runtime_);
    g_signal_connect(runtime_.view, "notify::title", G_CALLBACK(onTitleChanged), &runtime_);
    if (options_.startupProbe) g_signal_connect(runtime_.view, "load-changed", G_CALLBACK(onLoadChangedForProbe), nullptr);

    const WindowConfig& win = context.config.mainWindow;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    runtime_.window = GTK_WINDOW(window);
    gtk_widget_set_name(window, win.label.c_str());
    gtk_window_set_title(GTK_WINDOW(window), win.title.c_str());
    setWindowIcon(GTK_WINDOW(window));
    gtk_window_set_default_size(GTK_WINDOW(window), win.width, win.height);
    GdkGeometry hints{};
    hints.min_width = win.minWidth;
    hints.min_height = win.minHeight;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    // The container takes over the view's floating reference, so the view goes with the window.
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(runtime_.view));
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       // Cleared before the loop ends, so a present or close task that runs later
                       // finds null.
                       static_cast<ShellRuntime*>(data)->window = nullptr;
                       gtk_main_quit();
                     }),
                     &runtime_);
    dialogs_.setParent(GTK_WINDOW(window));
    events_.setView(runtime_.view);

    const std::string entry = std::string(kAssetOrigin) + "/" + win.entry;
    webkit_web_view_load_uri(runtime_.view, entry.c_str());
    gtk_widget_show_all(window);
    // Blocks until the window is destroyed or the startup probe quits the loop.
    gtk_main();
    // The view may already be gone with the window, so later events must find null and be dropped.
    events_.setView(nullptr);
    g_object_unref(webContext);
    return 0;
  }

 private:
  ShellOptions options_;
  ClosedNetwork closedNetwork_;
  GtkEventSink events_;
  GtkDialogs dialogs_;
  ShellRuntime runtime_;
};

}  // namespace

std::optional<std::string> readDialogAnswer(const std::string& answersFile) {
  std::ifstream in(answersFile);
  std::string line;
  // A missing file, an empty file and an empty first line all give nullopt, the same answer as a
  // cancelled dialog. Further lines are ignored.
  if (!in || !std::getline(in, line) || line.empty()) return std::nullopt;
  return line;
}

std::unique_ptr<Shell> createPlatformShell(const ShellOptions& options, int* argc, char*** argv) {
  // GTK has to be initialised before the shell is built. Without a usable display this fails and
  // gives null instead of ending the process, so the caller has to test the pointer.
  if (!gtk_init_check(argc, argv)) return nullptr;
  return std::make_unique<GtkShell>(options);
}

}  // namespace velmaris
