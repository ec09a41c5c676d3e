// Ctrl+Z / Ctrl+Y on the record screens and the history's: undo the newest step of the
// database's history, or do again the one undone last, through the same
// /api/undo and /api/redo as the map (the page's token in X-CSRF-Token).
// In a field the keys stay the browser's own undo of the typed text. After
// a step the screen is read again on the same record, saying which step it
// was; a refusal (a record changed since) is shown at the top of the screen.
(function () {
  'use strict';

  function token() { var m = document.querySelector('meta[name="csrf-token"]'); return m ? m.content : ''; }

  function typing(target) {
    return /^(INPUT|SELECT|TEXTAREA)$/.test(target.tagName) || target.isContentEditable;
  }

  function say(text) {
    var box = document.getElementById('history-message');
    if (!box) {
      box = document.createElement('div');
      box.id = 'history-message';
      box.setAttribute('role', 'alert');
      var main = document.querySelector('main');
      main.insertBefore(box, main.querySelector('h1').nextSibling);
    }
    box.className = 'message error';
    box.textContent = text;
  }

  // The screen on the record the form shows, with the step named; the
  // history's screen read again.
  function back(kind, step) {
    var form = document.getElementById('record-form');
    if (!form) { location.assign(location.pathname); return; }
    var original = form && form.elements.original ? form.elements.original.value : '';
    var page = form && form.elements.page ? form.elements.page.value : '';
    var query = original ? 'record=' + encodeURIComponent(original) : 'page=' + encodeURIComponent(page || '1');
    location.assign(location.pathname + '?' + query + '&' + (kind === 'undo' ? 'undone' : 'redone') + '=' + step);
  }

  var busy = false;
  function step(kind) {
    if (busy) { return; }
    busy = true;
    fetch('/api/' + kind, {
      method: 'POST', credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json', 'X-CSRF-Token': token() }, body: '{}'
    }).then(function (r) {
      return r.json().then(function (d) {
        if (!r.ok) { throw new Error(d.error || ('ответ сервера ' + r.status)); }
        back(kind, d.step);
      });
    }).catch(function (e) {
      busy = false;
      say((kind === 'undo' ? 'Не отменено: ' : 'Не повторено: ') + e.message);
    });
  }

  window.netdeskRecordKeys = true;  // the keys are listened to (the browser test waits for it)
  document.addEventListener('keydown', function (e) {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || typing(e.target)) { return; }
    var k = e.key;
    if ((k === 'z' || k === 'Z' || k === 'я' || k === 'Я') && !e.shiftKey) { e.preventDefault(); step('undo'); }
    else if (k === 'y' || k === 'Y' || k === 'н' || k === 'Н' || ((k === 'z' || k === 'Z') && e.shiftKey)) { e.preventDefault(); step('redo'); }
  });
}());
