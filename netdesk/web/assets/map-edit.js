// Editing on the map: a layer over the results map (map.js), as a Leaflet
// add-on is. Every action goes to the server's /api/edit/... as one step
// (one transaction, the versions read checked) and only the records it wrote
// or removed are redrawn. Modes: view (click: the record in the side panel,
// drag a node to move it), N a new node, S a section node to node, split a
// section by a new node; Delete removes what is selected, Esc cancels,
// Ctrl+Z / Ctrl+Y undo and redo.
(function () {
  'use strict';

  var SNAP_PX = 10;  // a click this close to a node is on the node
  var MAX_GRID_LINES = 300;
  var api = window.netdeskMap;
  var ed = { mode: 'view', selected: null, first: null, choices: null, grid: null, busy: false, lastMs: null };
  window.netdeskEdit = ed;

  function $(id) { return document.getElementById(id); }
  function token() { var m = document.querySelector('meta[name="csrf-token"]'); return m ? m.content : ''; }
  function say(text, kind) {
    var box = $('edit-message');
    box.textContent = text || '';
    box.className = 'edit-message ' + (kind || 'info');
  }

  function post(url, body) {
    return fetch(url, {
      method: 'POST', credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json', 'X-CSRF-Token': token() },
      body: JSON.stringify(body || {})
    }).then(function (r) {
      return r.json().then(function (d) { if (!r.ok) { var e = new Error(d.error || r.statusText); e.fields = d.fields; throw e; } return d; });
    });
  }
  function getJson(url) {
    return fetch(url, { credentials: 'same-origin' }).then(function (r) {
      return r.json().then(function (d) { if (!r.ok) { throw new Error(d.error || r.statusText); } return d; });
    });
  }

  // The answer of an edit drawn: its records put or taken off the map.
  function applyAnswer(d) {
    d.written.forEach(function (r) {
      var f = r.fields;
      if (r.table === 'nodes') { api.putNode(r.number, +f.x, +f.y, r.version); }
      if (r.table === 'sections') { api.putSection(r.number, +f.node1, +f.node2, r.version, +f.length_m); }
    });
    d.removed.forEach(function (r) {
      if (r.table === 'nodes') { api.removeRecord('node', r.number); }
      if (r.table === 'sections') { api.removeRecord('section', r.number); }
    });
    // The labels are placed again after the frame that shows the edit: over
    // 10^4 nodes in view their placing takes longer than the edit itself.
    requestAnimationFrame(function () { setTimeout(api.redrawLabels, 0); });
    var note = document.querySelector('#legend .legend-note');
    if (api.state.data.results && note && !note.classList.contains('stale')) {
      note.textContent = 'Данные изменены после расчёта: результаты устарели.';
      note.classList.add('stale');
    }
  }

  function edit(action, body, done) {
    if (ed.busy) { return; }
    ed.busy = true;
    var t0 = performance.now();
    post('/api/edit/' + action, body).then(function (d) {
      applyAnswer(d);
      ed.steps = (ed.steps || 0) + 1;
      say(done, 'ok');
      closePanel();
      ed.lastMs = null;
      requestAnimationFrame(function () { ed.lastMs = performance.now() - t0; });
    }).catch(function (e) { say(e.message, 'error'); }).then(function () { ed.busy = false; });
  }

  // ------------------------------------------------------------ geometry

  function snapped(latlng) {
    var step = gridStep();
    if (!step) { return { x: Math.round(latlng.lng), y: Math.round(latlng.lat) }; }
    return { x: Math.round(latlng.lng / step) * step, y: Math.round(latlng.lat / step) * step };
  }
  function nodeNear(latlng) { return api.nodeNear(latlng, SNAP_PX); }
  function drawn(a, b) { return Math.max(0.1, Math.round(Math.hypot(b.x - a.x, b.y - a.y) * 10) / 10); }
  // A length counts as taken from the drawing when it is the distance
  // between its nodes to the 0.1 m the drawing gives.
  function fromDrawing(s, a, b) { return isFinite(s.length) && Math.abs(s.length - drawn(a, b)) < 0.051; }
  function sectionsOf(number) { return api.sectionsOf(number); }
  function nearestOnSection(s, latlng) {
    var a = api.state.nodes.get(s.n1), b = api.state.nodes.get(s.n2);
    var dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    var t = len2 ? ((latlng.lng - a.x) * dx + (latlng.lat - a.y) * dy) / len2 : 0.5;
    t = Math.max(0.05, Math.min(0.95, t));
    return { x: Math.round(a.x + t * dx), y: Math.round(a.y + t * dy) };
  }

  // ------------------------------------------------------------ the panel

  function closePanel() { $('edit-panel').hidden = true; $('edit-form').textContent = ''; }
  function field(form, name, label, value, options) {
    var row = L.DomUtil.create('div', 'field', form);
    var l = L.DomUtil.create('label', '', row);
    l.textContent = label;
    l.htmlFor = 'e-' + name;
    var input;
    if (options) {
      input = L.DomUtil.create('select', '', row);
      options.forEach(function (o) {
        var opt = L.DomUtil.create('option', '', input);
        opt.value = o[0];
        opt.textContent = o[1];
        if (String(o[0]) === String(value)) { opt.selected = true; }
      });
    } else {
      input = L.DomUtil.create('input', '', row);
      input.type = 'text';
      input.value = value === undefined || value === null ? '' : value;
    }
    input.id = 'e-' + name;
    input.name = name;
    return input;
  }
  // A new record's panel takes the keyboard; a selected record's does not,
  // so that Delete still deletes it.
  function openPanel(title, build, submitText, submit, keepFocus) {
    var form = $('edit-form');
    form.textContent = '';
    $('edit-title').textContent = title;
    build(form);
    var bar = L.DomUtil.create('div', 'buttons', form);
    var ok = L.DomUtil.create('button', '', bar);
    ok.type = 'submit';
    ok.id = 'edit-submit';
    ok.textContent = submitText;
    var cancel = L.DomUtil.create('button', '', bar);
    cancel.type = 'button';
    cancel.textContent = 'Отмена (Esc)';
    cancel.addEventListener('click', closePanel);
    form.onsubmit = function (e) { e.preventDefault(); submit(form); };
    $('edit-panel').hidden = false;
    var first = form.querySelector('input, select');
    if (first && !keepFocus) { first.focus(); }
  }
  function value(form, name) { var el = form.elements[name]; return el ? el.value.trim() : ''; }
  function int(form, name) { return parseInt(value(form, name), 10); }

  function choices() {
    if (ed.choices) { return Promise.resolve(ed.choices); }
    return getJson('/api/choices').then(function (c) { ed.choices = c; return c; });
  }
  function nextNumber(table) { return getJson('/api/next/' + table).then(function (d) { return d.number; }, function () { return ''; }); }

  // Any record's fields, labelled as on the record screens, pipe types and
  // districts picked from their lists.
  function recordPanel(table, number) {
    Promise.all([getJson('/api/record/' + table + '/' + number), choices()]).then(function (got) {
      var rec = got[0], c = got[1], columns = api.state.data.columns[table] || [];
      openPanel((table === 'nodes' ? 'Узел ' : 'Участок ') + number, function (form) {
        columns.forEach(function (col) {
          var label = col.label + (col.unit ? ', ' + col.unit : '');
          var list = col.name === 'pipe_type' ? c.pipe_type : col.name === 'district' ? [[ '', '—' ]].concat(c.district) : null;
          var input = field(form, col.name, label, rec.fields[col.name], list);
          if (col.name === 'number') { input.readOnly = true; }
        });
      }, 'Записать', function (form) {
        var fields = {};
        columns.forEach(function (col) { fields[col.name] = value(form, col.name); });
        edit('record', { table: table, fields: fields, version: rec.version }, 'Записано: ' + (table === 'nodes' ? 'узел ' : 'участок ') + number);
      }, true);
    }).catch(function (e) { say(e.message, 'error'); });
  }

  // ------------------------------------------------------------ the actions

  function newNode(at) {
    nextNumber('nodes').then(function (number) {
      openPanel('Новый узел', function (form) {
        field(form, 'number', 'Номер узла', number);
        field(form, 'x', 'Координата X', at.x);
        field(form, 'y', 'Координата Y', at.y);
      }, 'Добавить узел', function (form) {
        edit('node', { number: int(form, 'number'), x: int(form, 'x'), y: int(form, 'y') }, 'Добавлен узел ' + value(form, 'number'));
      });
    });
  }

  function newSection(a, b) {
    Promise.all([nextNumber('sections'), choices()]).then(function (got) {
      var c = got[1];
      if (!c.pipe_type.length) { say('В каталоге труб нет ни одной трубы: добавьте её на экране «Трубы».', 'error'); return; }
      say('Участок от узла ' + a.number + ' к узлу ' + b.number + ': проверьте длину, выберите трубу и добавьте.', 'info');
      openPanel('Новый участок ' + a.number + ' — ' + b.number, function (form) {
        field(form, 'number', 'Номер участка', got[0]);
        field(form, 'length_m', 'Длина, м (по чертежу)', drawn(a, b));
        field(form, 'pipe_type', 'Тип трубы', ed.lastPipe || c.pipe_type[0][0], c.pipe_type);
        field(form, 'district', 'Район', '', [['', '—']].concat(c.district));
      }, 'Добавить участок', function (form) {
        ed.lastPipe = value(form, 'pipe_type');
        edit('section', { number: value(form, 'number'), node1: a.number, node2: b.number, length_m: value(form, 'length_m'),
          pipe_type: value(form, 'pipe_type'), district: value(form, 'district') }, 'Добавлен участок ' + value(form, 'number'));
      });
    });
  }

  function split(s, latlng) {
    var at = nearestOnSection(s, latlng);
    Promise.all([nextNumber('nodes'), nextNumber('sections')]).then(function (got) {
      openPanel('Разделить участок ' + s.number, function (form) {
        field(form, 'node', 'Номер нового узла', got[0]);
        field(form, 'x', 'Координата X', at.x);
        field(form, 'y', 'Координата Y', at.y);
        field(form, 'new_section', 'Номер нового участка', got[1]);
      }, 'Разделить', function (form) {
        edit('split', { section: s.number, version: s.version, new_section: int(form, 'new_section'),
          node: { number: int(form, 'node'), x: int(form, 'x'), y: int(form, 'y') } }, 'Участок ' + s.number + ' разделён');
      });
    });
  }

  function removeSelected() {
    var sel = ed.selected;
    if (!sel) { say('Выберите узел или участок щелчком, затем Delete.', 'info'); return; }
    if (sel.kind === 'section') {
      var s = api.state.sections.get(sel.number);
      if (s) { edit('delete-section', { number: s.number, version: s.version }, 'Удалён участок ' + s.number); }
    } else {
      var n = api.state.nodes.get(sel.number);
      if (!n) { return; }
      var attached = sectionsOf(n.number).map(function (x) { return [x.number, x.version]; });
      edit('delete-node', { number: n.number, version: n.version, sections: attached },
        'Удалён узел ' + n.number + (attached.length ? ' и его участки ' + attached.map(function (x) { return x[0]; }).join(', ') : ''));
    }
    select(null);
  }

  function history(kind) {
    post('/api/' + kind).then(function (d) {
      say((kind === 'undo' ? 'Отменено: ' : 'Повторено: ') + d.what, 'ok');
      sessionStorage.setItem('netdesk-edit-message', $('edit-message').textContent);
      location.reload();
    }).catch(function (e) { say(e.message, 'error'); });
  }

  // Dragging a node: its sections follow on screen; on release the sections
  // whose length was the drawing's are offered to be measured again.
  function startDrag(number, e) {
    if (ed.mode !== 'view') { return; }
    var n = api.state.nodes.get(number), map = api.map;
    if (!n) { return; }
    var from = { x: n.x, y: n.y }, moved = false;
    map.dragging.disable();
    // On the document, not the map: the canvas keeps a release over the
    // node it moves to itself, and the map would never hear of it.
    function move(ev) { moved = true; var p = snapped(map.mouseEventToLatLng(ev)); api.putNode(number, p.x, p.y, n.version); }
    function up() {
      document.removeEventListener('mousemove', move);
      document.removeEventListener('mouseup', up);
      map.dragging.enable();
      if (!moved || (n.x === from.x && n.y === from.y)) { api.putNode(number, from.x, from.y, n.version); return; }
      ed.justDragged = true;
      setTimeout(function () { ed.justDragged = false; }, 60);
      var to = { x: n.x, y: n.y };
      var drawnOnes = sectionsOf(number).filter(function (s) {
        var other = api.state.nodes.get(s.n1 === number ? s.n2 : s.n1);
        return other && fromDrawing(s, from, other);
      });
      api.putNode(number, from.x, from.y, n.version);  // until the server has it
      function send(relength) {
        edit('move', { number: number, version: n.version, x: to.x, y: to.y,
          relength: relength ? drawnOnes.map(function (s) { return [s.number, s.version]; }) : [] }, 'Узел ' + number + ' передвинут');
      }
      if (!drawnOnes.length) { send(false); return; }
      openPanel('Узел ' + number + ' передвинут', function (form) {
        L.DomUtil.create('p', '', form).textContent = 'Длины участков ' + drawnOnes.map(function (s) { return s.number; }).join(', ') +
          ' были взяты с чертежа. Пересчитать их по новому положению узла?';
        var keep = L.DomUtil.create('button', '', form);
        keep.type = 'button';
        keep.id = 'edit-keep-lengths';
        keep.textContent = 'Оставить длины';
        keep.addEventListener('click', function () { send(false); });
      }, 'Пересчитать длины', function () { send(true); });
    }
    document.addEventListener('mousemove', move);
    document.addEventListener('mouseup', up);
    if (e.originalEvent) { L.DomEvent.stop(e.originalEvent); }
  }

  // ------------------------------------------------------------ modes, keys

  function setMode(mode) {
    ed.mode = mode;
    ed.first = null;
    document.querySelectorAll('.edit-mode').forEach(function (b) { b.setAttribute('aria-pressed', b.dataset.mode === mode ? 'true' : 'false'); });
    api.map.getContainer().style.cursor = mode === 'view' ? '' : 'crosshair';
    var hints = { view: 'Щелчок — запись в панели, перетаскивание — перенос узла.', node: 'Щёлкните место нового узла.',
      section: 'Щёлкните начальный узел, затем конечный.', split: 'Щёлкните участок в месте нового узла.' };
    say(hints[mode], 'info');
  }
  function select(item) {
    ed.selected = item;
    if (ed.mark) { ed.mark.remove(); ed.mark = null; }
    if (!item) { return; }
    var at = item.kind === 'node' ? api.latLngOf(api.state.nodes.get(item.number)) : null;
    // On the network's own canvas: a second canvas above it would take its clicks.
    if (at) { ed.mark = L.circleMarker(at, { renderer: api.state.renderer, radius: 10, weight: 3, color: '#0050ff', fill: false, interactive: false }).addTo(api.map); }
  }

  // Clicks on the drawing: what they mean in the mode.
  api.intercept = function (kind, number, e) {
    ed.takenClick = e.originalEvent;  // the map hears the same click next: it is this one's
    if (ed.justDragged) { ed.justDragged = false; return true; }
    if (ed.mode === 'view') {  // the values' popup as before, the record in the panel beside it
      select({ kind: kind, number: number });
      recordPanel(kind === 'node' ? 'nodes' : 'sections', number);
      return false;
    }
    if (ed.mode === 'split' && kind === 'section') { split(api.state.sections.get(number), e.latlng); return true; }
    if (ed.mode === 'section' && kind === 'node') { pickNode(api.state.nodes.get(number)); return true; }
    return ed.mode !== 'view';
  };
  api.nodeDown = startDrag;

  function pickNode(n) {
    if (!n) { return; }
    if (!ed.first) { ed.first = n; select({ kind: 'node', number: n.number }); say('Начальный узел ' + n.number + '; щёлкните конечный.', 'info'); return; }
    if (ed.first.number === n.number) { return; }
    var a = ed.first;
    ed.first = null;
    select(null);
    newSection(a, n);
  }

  function mapClick(e) {
    if (e.originalEvent && e.originalEvent === ed.takenClick) { return; }
    if (ed.mode === 'node') {
      var near = nodeNear(e.latlng);
      if (near) { say('Здесь уже есть узел ' + near.number + '.', 'error'); return; }
      newNode(snapped(e.latlng));
    } else if (ed.mode === 'section') {
      pickNode(nodeNear(e.latlng));
    }
  }

  function gridStep() { return $('edit-grid').checked ? Math.max(1, parseInt($('edit-grid-step').value, 10) || 10) : 0; }
  function drawGrid() {
    if (ed.grid) { ed.grid.clearLayers(); } else {
      // Under the network, deaf to the mouse: a canvas over the nodes' would
      // take the presses that start a drag.
      var pane = api.map.createPane('grid');
      pane.style.zIndex = 250;
      pane.style.pointerEvents = 'none';
      ed.gridRenderer = L.canvas({ pane: 'grid' });
      ed.grid = L.layerGroup().addTo(api.map);
    }
    var step = gridStep();
    if (!step) { return; }
    var b = api.map.getBounds(), lines = 0;
    var x0 = Math.floor(b.getWest() / step) * step, y0 = Math.floor(b.getSouth() / step) * step;
    if ((b.getEast() - x0) / step + (b.getNorth() - y0) / step > MAX_GRID_LINES) { return; }  // too fine to see
    var style = { color: '#c8d0da', weight: 1, interactive: false, renderer: ed.gridRenderer };
    for (var x = x0; x <= b.getEast(); x += step, lines++) { L.polyline([[b.getSouth(), x], [b.getNorth(), x]], style).addTo(ed.grid); }
    for (var y = y0; y <= b.getNorth(); y += step, lines++) { L.polyline([[y, b.getWest()], [y, b.getEast()]], style).addTo(ed.grid); }
  }

  function keys(e) {
    var typing = /^(INPUT|SELECT|TEXTAREA)$/.test(e.target.tagName);
    if (e.key === 'Escape') { closePanel(); select(null); setMode('view'); return; }
    if ((e.ctrlKey || e.metaKey) && !typing && (e.key === 'z' || e.key === 'Z' || e.key === 'я')) { e.preventDefault(); history('undo'); return; }
    if ((e.ctrlKey || e.metaKey) && !typing && (e.key === 'y' || e.key === 'Y' || e.key === 'н')) { e.preventDefault(); history('redo'); return; }
    if (typing || e.ctrlKey || e.metaKey || e.altKey) { return; }
    if (e.key === 'Delete') { removeSelected(); }
    else if (e.key === 'n' || e.key === 'N' || e.key === 'т') { setMode('node'); }
    else if (e.key === 's' || e.key === 'S' || e.key === 'ы') { setMode('section'); }
  }

  function start() {
    var map = api.map;
    map.on('click', mapClick);
    map.on('moveend zoomend', drawGrid);
    document.querySelectorAll('.edit-mode').forEach(function (b) { b.addEventListener('click', function () { setMode(b.dataset.mode); }); });
    $('edit-delete').addEventListener('click', removeSelected);
    $('edit-undo').addEventListener('click', function () { history('undo'); });
    $('edit-redo').addEventListener('click', function () { history('redo'); });
    $('edit-grid').addEventListener('change', drawGrid);
    $('edit-grid-step').addEventListener('change', drawGrid);
    document.addEventListener('keydown', keys);
    setMode('view');
    var carried = sessionStorage.getItem('netdesk-edit-message');
    if (carried) { say(carried, 'ok'); sessionStorage.removeItem('netdesk-edit-message'); }
    ed.edit = edit;  // for bench/web: an action as the panels send it
    ed.ready = true;
  }

  document.addEventListener('DOMContentLoaded', function () {
    (function wait() { if (api.ready) { start(); } else { setTimeout(wait, 20); } })();
  });
})();
