#pragma once
#include <string_view>

namespace velmaris {

// Injected at document start in the app origin only. Exposes
// window.velmarisBridge = { invoke(command, args) -> Promise, listen(event, handler) -> unlisten,
// folderTexts(request) -> Promise }.
// invoke rejects with the command's Japanese message as a plain string.
// folderTexts takes {token, files: [listing indexes]} of a chosen folder and
// resolves with the files' texts (null for one not read) or a failure's
// message as a string: texts as strings, apart from the command envelope, so
// that megabytes never pass through JSON.
inline constexpr std::string_view kBridgeScript = R"JS((() => {
  if (window.location.protocol !== 'app:' || window.location.host !== 'localhost') return;
  if (window.top !== window) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.velmaris;
  if (!handler) return;
  const textsHandler = handlers.velmarisTexts;
  const listeners = new Map();
  const invoke = (command, args) => {
    if (typeof command !== 'string') return Promise.reject('コマンド名が必要です');
    let message;
    try {
      message = JSON.stringify({ command, args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject('引数をJSONに変換できません: ' + String(error));
    }
    return handler.postMessage(message).then((reply) => {
      const answer = JSON.parse(reply);
      if (answer.ok) return answer.value;
      throw String(answer.error);
    }, (error) => { throw String(error && error.message ? error.message : error); });
  };
  const listen = (event, callback) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    const set = listeners.get(event);
    const entry = (payload) => callback(payload);
    set.add(entry);
    return () => { set.delete(entry); };
  };
  const deliver = (event, payload) => {
    const set = listeners.get(event);
    if (!set) return;
    for (const entry of Array.from(set)) {
      try { entry(payload); } catch (error) { setTimeout(() => { throw error; }); }
    }
  };
  const folderTexts = (request) => {
    if (!textsHandler) return Promise.reject('ファイルを読み込めませんでした');
    return textsHandler.postMessage(JSON.stringify(request));
  };
  Object.defineProperty(window, 'velmarisBridge', { value: Object.freeze({ invoke, listen, folderTexts }), enumerable: false });
  Object.defineProperty(window, '__velmarisDeliverEvent', { value: deliver, enumerable: false });
})();)JS";

}  // namespace velmaris
