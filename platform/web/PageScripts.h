#pragma once

namespace web {

// What WebKitWebView adds to every frame of its pages, before the pages' own scripts, and the
// question it asks one of them.

// Runs in every frame of every page, in the page's own world before its scripts: keeps the
// timers and animation frames the page asked for and has not had yet, so that a settle waits for
// those due soon (and what they set meanwhile), and for nothing when none is.
inline constexpr const char* kPageTimersScript = R"JS((function () {
  if (Object.prototype.hasOwnProperty.call(window, '__menoliaTimers')) return;
  var later = window.setTimeout, every = window.setInterval, stop = window.clearTimeout,
      frame = window.requestAnimationFrame, unframe = window.cancelAnimationFrame,
      clock = performance.now.bind(performance), due = new Map(), frames = new Set(), paired = new Map();
  function forget(id) {
    due.delete(id);
    if (paired.has(id)) { stop.call(window, paired.get(id)); paired.delete(id); }
  }
  function timer(native, repeats) {
    return function (handler, delay) {
      var wait = Math.max(0, Number(delay) || 0), args = Array.prototype.slice.call(arguments), id;
      function ran() { if (repeats) due.set(id, clock() + wait); else forget(id); }
      if (typeof handler === 'function') args[0] = function () { ran(); return handler.apply(this, arguments); };
      id = native.apply(window, args);
      due.set(id, clock() + wait);
      // A handler given as text runs as it is; a timer of ours right after it notes its turn.
      if (typeof handler !== 'function') paired.set(id, native.call(window, ran, wait));
      return id;
    };
  }
  window.setTimeout = timer(later, false);
  window.setInterval = timer(every, true);
  window.clearTimeout = function (id) { forget(id); return stop.call(window, id); };
  window.clearInterval = function (id) { forget(id); return stop.call(window, id); };
  window.requestAnimationFrame = function (callback) {
    if (typeof callback !== 'function') return frame.call(window, callback);
    var id = frame.call(window, function (time) { frames.delete(id); return callback.call(window, time); });
    frames.add(id);
    return id;
  };
  window.cancelAnimationFrame = function (id) { frames.delete(id); return unframe.call(window, id); };

  // In how many ms the last of the timers due within `within` ms is due (-Infinity: none), and
  // whether an animation frame is awaited.
  function pending(within) {
    var now = clock(), last = -Infinity;
    due.forEach(function (at) { if (at - now <= within && at - now > last) last = at - now; });
    return { last: last, frames: frames.size > 0 };
  }
  // Resolves once the timers of this page and its frames due within `horizon` ms have run, with
  // those they set meanwhile, and an awaited animation frame has come (or the time is over). A
  // frame whose timers cannot be seen is given the whole time.
  function settle(horizon) {
    var end = clock() + horizon;
    return new Promise(function (done) {
      (function look() {
        var now = clock(), last = -Infinity, framed = false;
        (function visit(w) {
          var mine = null;
          try { mine = w.__menoliaTimers; } catch (e) {}
          var p = mine ? mine.pending(end - now) : { last: end - now, frames: false };
          if (p.last > last) last = p.last;
          framed = framed || p.frames;
          for (var i = 0; i < w.length; i++) visit(w[i]);
        })(window);
        if (now >= end || (last === -Infinity && !framed)) return later.call(window, done, 0);
        var over = false, asked = 0;
        function next() {
          if (over) return;
          over = true;
          if (asked) unframe.call(window, asked);
          later.call(window, look, 0);
        }
        if (framed) asked = frame.call(window, next);
        later.call(window, next, Math.max(0, Math.ceil(last === -Infinity ? end - now : last)));
      })();
    });
  }
  Object.defineProperty(window, '__menoliaTimers', { value: Object.freeze({ pending: pending, settle: settle }) });
})();)JS";

// Runs in every frame of every page, in the page's own world before its scripts: a frame has no
// message handlers, whatever its origin or however it was written, so that only the top page
// speaks to the app. (The engine names no frame when a message arrives.)
inline constexpr const char* kMuteFramesScript = R"JS((function () {
  if (window === window.top) return;
  // The namespace itself cannot go; what it hands out can, here and on its prototypes.
  var ns = window.webkit;
  if (!ns) return;
  for (var o = Object.getPrototypeOf(ns); o && o !== Object.prototype; o = Object.getPrototypeOf(o))
    try { delete o.messageHandlers; } catch (e) {}
  try { Object.defineProperty(ns, 'messageHandlers', { value: undefined, writable: false, configurable: false }); } catch (e) {}
})();)JS";

// The script world in which we tell a frame's navigation from the page's; pages cannot reach it.
inline constexpr const char* kFramesWorld = "menolia-frames";

// Runs in every frame of every page, in that world: notes, in the top window, the address of a
// link or form followed in a frame or aimed at one. The engine's questions name no frame, and such
// a navigation leaves no other trace the page's top window could find.
inline constexpr const char* kFrameNavigationScript = R"JS((function () {
  function aimedAtFrame(target) {
    target = (target || '').toLowerCase();
    if (!target) { var base = document.querySelector('base[target]'); target = base ? base.target.toLowerCase() : ''; }
    if (target === '_blank' || target === '_top') return false;
    if (target === '_parent') return window.parent !== window.top;
    if (target === '' || target === '_self') return window !== window.top;
    return true;
  }
  function note(url, target, form) {
    if (!url || !aimedAtFrame(target)) return;
    try {
      var top = window.top;
      var list = top.__frameNavigations || (top.__frameNavigations = []);
      list.push({url: url.split('#')[0], form: form});
      if (list.length > 16) list.shift();
    } catch (e) {}
  }
  addEventListener('click', function (event) {
    var link = event.target && event.target.closest ? event.target.closest('a[href], area[href]') : null;
    if (link && !event.defaultPrevented) note(link.href, link.target, false);
  });
  // Which window the person last clicked or typed in: a script their click runs sends that
  // window on (location.assign), as a rule.
  function activated() {
    try { window.top.__activatedFrame = window !== window.top; } catch (e) {}
  }
  ['pointerdown', 'mousedown', 'click', 'keydown'].forEach(function (type) { addEventListener(type, activated, true); });
  var submitter = null;
  addEventListener('submit', function (event) {
    var form = event.target;
    submitter = event.submitter || null;
    if (form && !event.defaultPrevented) note(form.action, form.target, true);
  });
  // The entries a form sends, kept in the top window by its address: the engine's question
  // about its navigation names no body. The object is the one the form sends, so entries the
  // page adds later in the event are read with it.
  addEventListener('formdata', function (event) {
    var form = event.target, by = submitter && submitter.form === form ? submitter : null;
    submitter = null;
    if (!form || !event.formData) return;
    var url = by && by.hasAttribute('formaction') ? by.formAction : form.action;
    var type = by && by.hasAttribute('formenctype') ? by.formEnctype : form.enctype;
    try {
      var top = window.top;
      var list = top.__formSubmissions || (top.__formSubmissions = []);
      list.push({url: String(url).split('#')[0], type: type, data: event.formData, doc: form.ownerDocument});
      if (list.length > 4) list.shift();
    } catch (e) {}
  }, true);
  // A frame's load ends with its element's load event in the document that holds it.
  document.addEventListener('load', function (event) {
    var t = event.target;
    if (t && /^(IFRAME|FRAME|OBJECT|EMBED)$/.test(t.tagName || ''))
      try { webkit.messageHandlers.menoliaFrameLoaded.postMessage(0); } catch (e) {}
  }, true);
})();)JS";

// Answers, in the top window of that world, about a navigation the person started to the
// address: {frame: whether it was a link or form in a frame or aimed at one, or (`scripted`, by
// the page's script) one of a frame, held: a frame element given that address (the frame loads
// it; the person followed nothing), form: a form's encoding and fields when `form` is asked,
// files: whether that form sends files, which are not among its fields, framed: whether the page
// has frames}. Nothing tells which window a script sent on: it is taken for the one the person
// last clicked or typed in.
inline constexpr const char* kNavigationQuery = R"JS((function (url, scripted, form) {
  url = String(url).split('#')[0];
  var answer = {frame: false, held: false, form: null, files: false, framed: window.length > 0};
  // A form's address gains its fields.
  var noted = window.__frameNavigations || [];
  for (var i = 0; i < noted.length; i++)
    if (noted[i].url === url || (noted[i].form && noted[i].url.split('?')[0] === url.split('?')[0])) {
      noted.splice(i, 1);
      answer.frame = true;
      break;
    }
  if (scripted && !answer.frame) {
    var holders = document.querySelectorAll('iframe[src], frame[src], object[data], embed[src]');
    for (var j = 0; j < holders.length && !answer.frame; j++) {
      var at = holders[j].tagName === 'OBJECT' ? holders[j].data : holders[j].src;
      if (String(at).split('#')[0] === url) answer.frame = answer.held = true;
    }
    if (window.__activatedFrame) answer.frame = true;
  }
  if (form) {
    var sent = window.__formSubmissions || [];
    for (var k = sent.length - 1; k >= 0; k--) {
      if (sent[k].url !== url) continue;
      var fields = [], files = false, type = sent[k].type;
      sent[k].data.forEach(function (value, name) {
        if (typeof value === 'string') fields.push([name, value]);
        else files = true;
      });
      // Kept for kSendFormHere, which sends it from the document that holds the form.
      window.__formAsked = sent.splice(k, 1)[0];
      // A file cannot be carried over: such a form is not sent half.
      if (!files) answer.form = {type: type, fields: fields};
      answer.files = files;
      break;
    }
  }
  return answer;
}))JS";

// Sends, with `method`, the form last asked about (kNavigationQuery) to `url` from the document
// that held it, into the top window: a form of that document's, so that it goes as it would
// have gone to a new window, from that document's origin and address. Answers whether it was
// sent: not when it was not asked about, its document is gone, or it holds files.
inline constexpr const char* kSendFormHere = R"JS((function (url, method) {
  var asked = window.__formAsked;
  window.__formAsked = null;
  if (!asked || asked.url !== String(url).split('#')[0] || !asked.doc || !asked.doc.defaultView) return false;
  var doc = asked.doc, form = doc.createElement('form'), files = false;
  form.method = method;
  form.action = url;
  form.enctype = asked.type;
  form.target = '_top';
  form.style.display = 'none';
  asked.data.forEach(function (value, name) {
    if (typeof value !== 'string') { files = true; return; }
    var field = doc.createElement('input');
    field.type = 'hidden';
    field.name = name;
    field.value = value;
    form.appendChild(field);
  });
  if (files) return false;
  (doc.body || doc.documentElement).appendChild(form);
  HTMLFormElement.prototype.submit.call(form);
  form.remove();
  return true;
}))JS";

// Whether what has the keyboard in the page takes text (a text field, an editable element, a
// document being edited); a frame of another origin is taken for one that does.
inline constexpr const char* kFocusEditable = R"JS((function () {
  var doc = document, e = doc.activeElement;
  for (;;) {
    if (doc.designMode === 'on') return true;
    while (e && e.shadowRoot && e.shadowRoot.activeElement) e = e.shadowRoot.activeElement;
    if (!e || (e.tagName !== 'IFRAME' && e.tagName !== 'FRAME')) break;
    var inner = null;
    try { inner = e.contentDocument; } catch (error) {}
    if (!inner) return true;
    doc = inner;
    e = inner.activeElement;
  }
  if (!e) return false;
  if (e.isContentEditable || e.tagName === 'TEXTAREA') return true;
  return e.tagName === 'INPUT' && !/^(button|checkbox|color|file|hidden|image|radio|range|reset|submit)$/i.test(e.type || '');
})())JS";

// A finger on the page at (x, y) of its viewport, as the events a mouse sends there: the element
// under it, also inside a frame of the page's own origin (at the frame's own coordinates, with
// its own events), keeps hearing the moves and release of its press, as with pointer capture.
// `phase`: "pointerdown", "pointermove", "pointerup" or "pointercancel"; `click`: the release
// ends a tap, which clicks what lies under it. "tap": the whole of a tap at once. Answers false
// when the finger met only a frame of another origin, which the page's script cannot reach.
inline constexpr const char* kPointerScript = R"JS((function (phase, x, y, click) {
  function at(x, y) {
    var e = document.elementFromPoint(x, y), view = window;
    while (e && (e.tagName === 'IFRAME' || e.tagName === 'FRAME')) {
      var inner = null;
      try { inner = e.contentDocument; } catch (error) {}
      if (!inner) return {element: e, view: view, x: x, y: y, foreign: true};
      var box = e.getBoundingClientRect(), style = view.getComputedStyle(e);
      x -= box.left + e.clientLeft + (parseFloat(style.paddingLeft) || 0);
      y -= box.top + e.clientTop + (parseFloat(style.paddingTop) || 0);
      view = inner.defaultView;
      e = inner.elementFromPoint(x, y) || inner.body || inner.documentElement;
    }
    return {element: e, view: view, x: x, y: y, foreign: false};
  }
  function send(hit, type, pointer, pressed) {
    var o = {bubbles: true, cancelable: true, composed: true, clientX: hit.x, clientY: hit.y, view: hit.view,
             pointerId: 1, pointerType: 'mouse', isPrimary: true, button: 0, buttons: pressed ? 1 : 0};
    hit.element.dispatchEvent(pointer ? new hit.view.PointerEvent(type, o) : new hit.view.MouseEvent(type, o));
  }
  function clickAt(x, y) {
    var hit = at(x, y);
    if (hit.foreign || !hit.element) return false;
    if (hit.element.focus) hit.element.focus();
    hit.element.click();
    return true;
  }
  if (phase === 'tap') {
    var tapped = at(x, y);
    if (tapped.foreign || !tapped.element) return false;
    send(tapped, 'pointerdown', true, true); send(tapped, 'mousedown', false, true);
    send(tapped, 'pointerup', true, false); send(tapped, 'mouseup', false, false);
    return clickAt(x, y);
  }
  var hit, held = window.__pointerTarget;
  if (phase !== 'pointerdown' && held && held.element.isConnected) {
    // The held element hears the finger at its own coordinates: its frame where it was at the press.
    hit = {element: held.element, view: held.view, x: held.x + (x - held.pageX), y: held.y + (y - held.pageY),
           foreign: held.foreign};
  } else {
    hit = at(x, y);
    if (!hit.element) hit.element = document.body || document.documentElement;
    hit.pageX = x; hit.pageY = y;
    if (phase === 'pointerdown') window.__pointerTarget = hit;
  }
  if (!hit.element) return false;
  var pressed = !(phase === 'pointerup' || phase === 'pointercancel');
  send(hit, phase, true, pressed);
  var mouse = {pointerdown: 'mousedown', pointermove: 'mousemove', pointerup: 'mouseup'}[phase];
  if (mouse) send(hit, mouse, false, pressed);
  if (!pressed) window.__pointerTarget = null;
  if (click) return clickAt(x, y);
  return !hit.foreign;
}))JS";

} // namespace web
