// The results map: a thin client over /api/network. Leaflet in its plain
// (non-geographic) coordinate system, every node and section drawn on one
// canvas; labels placed where they do not overlap, more as the user zooms in.
(function () {
  'use strict';

  var UNITS = { flow: 'м³/ч', velocity: 'м/с', dp: 'кПа' };
  var TITLES = { flow: 'Расход', velocity: 'Скорость', dp: 'Перепад давления' };
  var MAX_LABELS = 400;
  var MAX_ARROWS = 1500;

  var state = {
    map: null,
    renderer: null,
    data: null,
    nodes: new Map(),      // number -> {x, y, latlng, pressure, load, source, low}
    sections: new Map(),   // number -> {n1, n2, layer, flow, velocity, dp}
    arrows: null,
    labels: null,
    highlight: null,
    quantity: 'flow',
    pressureRange: null
  };
  var api = { ready: false, stats: {} };
  window.netdeskMap = api;

  function $(id) { return document.getElementById(id); }
  function status(text) { $('map-status').textContent = text; }
  function fmt(value, digits) {
    return (value === null || value === undefined || !isFinite(value)) ? '—' : Number(value).toFixed(digits);
  }

  // One meaning of the colour for everything drawn: red at the lowest value
  // of what is shown, through orange, yellow and green, to blue at the
  // highest (t in [0, 1], 1 high). Node pressures and the sections' quantity
  // use this one ramp, and the legend shows it for both; what needs
  // attention is marked by symbols (the red ring), not by a second ramp.
  var RAMP = [[0, [215, 25, 28]], [0.25, [253, 174, 97]], [0.5, [255, 255, 140]], [0.75, [120, 198, 121]], [1, [43, 131, 186]]];
  function ramp(t) {
    t = Math.max(0, Math.min(1, isFinite(t) ? t : 0.5));
    for (var i = 1; i < RAMP.length; i++) {
      if (t <= RAMP[i][0]) {
        var a = RAMP[i - 1], b = RAMP[i], f = (t - a[0]) / (b[0] - a[0]);
        var c = a[1].map(function (v, k) { return Math.round(v + f * (b[1][k] - v)); });
        return 'rgb(' + c.join(',') + ')';
      }
    }
    return 'rgb(43,131,186)';
  }
  function rampCss() {
    return 'linear-gradient(to right, ' + RAMP.map(function (s) { return ramp(s[0]) + ' ' + (s[0] * 100) + '%'; }).join(', ') + ')';
  }

  // Squares (consumers) and triangles (sources) drawn by the canvas renderer
  // like its circles, so that thousands stay one canvas.
  L.Canvas.include({
    _updateShape: function (layer) {
      if (!this._drawing || layer._empty()) { return; }
      var p = layer._point, ctx = this._ctx, r = Math.max(Math.round(layer._radius), 1);
      ctx.beginPath();
      if (layer.options.shape === 'triangle') {
        ctx.moveTo(p.x, p.y - r * 1.3);
        ctx.lineTo(p.x + r * 1.15, p.y + r * 0.75);
        ctx.lineTo(p.x - r * 1.15, p.y + r * 0.75);
        ctx.closePath();
      } else {
        ctx.rect(p.x - r, p.y - r, 2 * r, 2 * r);
      }
      this._fillStroke(ctx, layer);
    }
  });
  var ShapeMarker = L.CircleMarker.extend({
    _updatePath: function () {
      if (this.options.shape) { this._renderer._updateShape(this); } else { L.CircleMarker.prototype._updatePath.call(this); }
    }
  });

  function toLatLng(x, y) { return L.latLng(y, x); }

  function index(data) {
    var results = data.results;
    var pressure = new Map(), flows = new Map();
    if (results) {
      results.nodes.forEach(function (r) { pressure.set(r[0], r[1]); });
      results.sections.forEach(function (r) { flows.set(r[0], { flow: r[1], velocity: r[2], dp: r[3] }); });
    }
    var load = new Map();
    data.consumers.forEach(function (c) { load.set(c[0], c[1]); });
    var sources = new Set(data.sources);
    var minimum = data.general.min_pressure_kpa;
    var lo = Infinity, hi = -Infinity;
    data.nodes.forEach(function (n) {
      if (n[1] === null || n[2] === null) { return; }
      var p = pressure.has(n[0]) ? pressure.get(n[0]) : null;
      if (p !== null) { lo = Math.min(lo, p); hi = Math.max(hi, p); }
      state.nodes.set(n[0], {
        number: n[0], latlng: toLatLng(n[1], n[2]), pressure: p, load: load.get(n[0]) || 0,
        source: sources.has(n[0]), low: p !== null && minimum != null && p < minimum
      });
    });
    state.pressureRange = lo <= hi ? [lo, hi] : null;
    var lengths = [];
    data.sections.forEach(function (s) {
      var r = flows.get(s[0]) || {};
      state.sections.set(s[0], { number: s[0], n1: s[1], n2: s[2], flow: r.flow, velocity: r.velocity, dp: r.dp });
      var a = state.nodes.get(s[1]), b = state.nodes.get(s[2]);
      if (a && b) { lengths.push(Math.abs(a.latlng.lat - b.latlng.lat) + Math.abs(a.latlng.lng - b.latlng.lng)); }
    });
    lengths.sort(function (x, y) { return x - y; });
    state.typicalLength = lengths.length ? Math.max(lengths[Math.floor(lengths.length / 2)], 1) : 100;
  }

  function pressureColour(p) {
    if (p === null || !state.pressureRange) { return '#8a8a8a'; }
    var r = state.pressureRange, span = r[1] - r[0];
    return ramp(span > 0 ? (p - r[0]) / span : 0.5);
  }

  function quantityRange() {
    var hi = 0;
    state.sections.forEach(function (s) { var v = Math.abs(s[state.quantity]); if (isFinite(v)) { hi = Math.max(hi, v); } });
    return hi;
  }

  function sectionStyle(s, hi) {
    var v = Math.abs(s[state.quantity]);
    if (!isFinite(v) || hi <= 0) { return { color: '#6b6b6b', weight: 1.5 }; }
    var t = v / hi;
    return { color: ramp(t), weight: 1 + 6 * Math.sqrt(t) };
  }

  function drawSections() {
    var hi = quantityRange();
    state.sections.forEach(function (s) {
      var a = state.nodes.get(s.n1), b = state.nodes.get(s.n2);
      if (!a || !b) { return; }
      var style = sectionStyle(s, hi);
      if (s.layer) { s.layer.setStyle(style); return; }
      s.layer = L.polyline([a.latlng, b.latlng], {
        renderer: state.renderer, color: style.color, weight: style.weight, opacity: 0.9, interactive: true
      }).on('click', function (e) { showSection(s.number, e.latlng); }).addTo(state.map);
    });
    return hi;
  }

  function drawNodes() {
    var count = 0;
    state.nodes.forEach(function (n) {
      var options = {
        renderer: state.renderer, radius: 3, weight: 1, color: '#333', fillColor: pressureColour(n.pressure), fillOpacity: 1
      };
      if (n.source) { options.shape = 'triangle'; options.radius = 7; options.weight = 2; options.color = '#000'; }
      else if (n.load > 0) { options.shape = 'square'; options.radius = 3.5; options.color = '#222'; }
      if (n.low) {
        L.circleMarker(n.latlng, { renderer: state.renderer, radius: 8, weight: 3, color: '#c00', fill: false, interactive: false })
          .addTo(state.map);
      }
      n.radius = options.radius;
      n.layer = new ShapeMarker(n.latlng, options).on('click', function () { showNode(n.number); }).addTo(state.map);
      count++;
    });
    return count;
  }

  // An arrow at a section's middle in the flow's direction, where the
  // section is long enough on screen to carry one.
  function drawArrows() {
    state.arrows.clearLayers();
    if (!state.data.results) { return; }
    var map = state.map, bounds = map.getBounds(), count = 0;
    state.sections.forEach(function (s) {
      if (count >= MAX_ARROWS || !s.layer || !isFinite(s.flow) || s.flow === 0) { return; }
      var a = state.nodes.get(s.n1).latlng, b = state.nodes.get(s.n2).latlng;
      if (s.flow < 0) { var t = a; a = b; b = t; }
      var mid = L.latLng((a.lat + b.lat) / 2, (a.lng + b.lng) / 2);
      if (!bounds.contains(mid)) { return; }
      var pa = map.latLngToLayerPoint(a), pb = map.latLngToLayerPoint(b), d = pb.subtract(pa), len = Math.sqrt(d.x * d.x + d.y * d.y);
      if (len < 36) { return; }
      var u = L.point(d.x / len, d.y / len), w = L.point(-u.y, u.x), pm = map.latLngToLayerPoint(mid);
      var tip = pm.add(u.multiplyBy(6)), left = pm.subtract(u.multiplyBy(5)).add(w.multiplyBy(4)), right = pm.subtract(u.multiplyBy(5)).subtract(w.multiplyBy(4));
      L.polygon([tip, left, right].map(function (p) { return map.layerPointToLatLng(p); }), {
        renderer: state.renderer, color: '#111', weight: 1, fillColor: '#111', fillOpacity: 0.9, interactive: false
      }).addTo(state.arrows);
      count++;
    });
    api.stats.arrows = count;
  }

  // Labels (number and pressure): candidates in view by priority, four
  // positions each, taken where they overlap neither a placed label nor a
  // node's symbol; the rest reported, never drawn over one another.
  function placeLabels() {
    var map = state.map, pane = map.getPane('labels'), bounds = map.getBounds();
    while (pane.firstChild) { pane.removeChild(pane.firstChild); }
    var cell = 48, grid = new Map(), boxes = [];
    function key(i, j) { return i + ':' + j; }
    function cells(b, f) {
      for (var i = Math.floor(b[0] / cell); i <= Math.floor(b[2] / cell); i++) {
        for (var j = Math.floor(b[1] / cell); j <= Math.floor(b[3] / cell); j++) { f(key(i, j)); }
      }
    }
    function free(b) {
      var ok = true;
      cells(b, function (k) {
        var list = grid.get(k);
        if (!ok || !list) { return; }
        for (var n = 0; n < list.length; n++) {
          var o = boxes[list[n]];
          if (b[0] < o[2] && o[0] < b[2] && b[1] < o[3] && o[1] < b[3]) { ok = false; return; }
        }
      });
      return ok;
    }
    function take(b) {
      var id = boxes.length;
      boxes.push(b);
      cells(b, function (k) { var list = grid.get(k); if (list) { list.push(id); } else { grid.set(k, [id]); } });
    }
    var visible = [];
    state.nodes.forEach(function (n) {
      if (!bounds.contains(n.latlng)) { return; }
      var p = map.latLngToLayerPoint(n.latlng);
      n.point = p;
      visible.push(n);
      take([p.x - 4, p.y - 4, p.x + 4, p.y + 4]);
    });
    visible.sort(function (a, b) {
      var pa = (a.source ? 0 : a.low ? 1 : 2), pb = (b.source ? 0 : b.low ? 1 : 2);
      if (pa !== pb) { return pa - pb; }
      var qa = a.pressure === null ? Infinity : a.pressure, qb = b.pressure === null ? Infinity : b.pressure;
      return qa - qb || a.number - b.number;
    });
    var placed = 0;
    for (var i = 0; i < visible.length && placed < MAX_LABELS; i++) {
      var n = visible[i];
      var text = String(n.number) + (n.pressure === null ? '' : ' · ' + fmt(n.pressure, 2));
      var w = 6.2 * text.length + 6, h = 14, p = n.point;
      var spots = [[p.x + 5, p.y - h - 3], [p.x + 5, p.y + 3], [p.x - w - 5, p.y - h - 3], [p.x - w - 5, p.y + 3]];
      for (var s = 0; s < spots.length; s++) {
        var b = [spots[s][0], spots[s][1], spots[s][0] + w, spots[s][1] + h];
        if (!free(b)) { continue; }
        take(b);
        var div = L.DomUtil.create('div', 'node-label' + (n.low ? ' low' : ''), pane);
        div.textContent = text;
        L.DomUtil.setPosition(div, L.point(b[0], b[1]));
        placed++;
        break;
      }
    }
    api.stats.labels = placed;
    api.stats.labelCandidates = visible.length;
    status('Узлов ' + state.nodes.size + ', участков ' + state.sections.size + '; подписей ' + placed + ' из ' + visible.length +
      (placed < visible.length ? ' (остальные не помещаются — приблизьте карту)' : ''));
  }

  function legend(hi) {
    var box = $('legend');
    box.textContent = '';
    function line(cls, text) { var d = L.DomUtil.create('div', cls, box); d.textContent = text; return d; }
    if (!state.data.results) {
      line('legend-note', 'Результатов расчёта нет — показана схема сети по координатам узлов.');
    } else {
      if (state.data.results.summary.stale) { line('legend-note stale', 'Данные изменены после расчёта: результаты устарели.'); }
      line('legend-title', 'Давление в узлах, кПа');
      var bar = L.DomUtil.create('div', 'legend-bar', box);
      bar.style.background = rampCss();
      var r = state.pressureRange || [0, 0];
      var scale = L.DomUtil.create('div', 'legend-scale', box);
      L.DomUtil.create('span', '', scale).textContent = fmt(r[0], 2);
      L.DomUtil.create('span', '', scale).textContent = fmt(r[1], 2);
      line('legend-title', TITLES[state.quantity] + ' на участках, ' + UNITS[state.quantity]);
      var bar2 = L.DomUtil.create('div', 'legend-bar', box);
      bar2.style.background = rampCss();
      var scale2 = L.DomUtil.create('div', 'legend-scale', box);
      L.DomUtil.create('span', '', scale2).textContent = fmt(0, 0);
      L.DomUtil.create('span', '', scale2).textContent = fmt(hi, 3);
      if (state.data.general.min_pressure_kpa != null) {
        line('legend-low', 'узел ниже минимального давления ' + fmt(state.data.general.min_pressure_kpa, 2) + ' кПа');
      }
    }
    line('legend-symbol source', 'источник');
    line('legend-symbol consumer', 'узел с потребителями');
    line('legend-symbol plain', 'узел');
  }

  function valueTable(title, rows, link) {
    var root = L.DomUtil.create('div', 'popup');
    L.DomUtil.create('h3', '', root).textContent = title;
    var table = L.DomUtil.create('table', '', root);
    rows.forEach(function (r) {
      var tr = L.DomUtil.create('tr', '', table);
      L.DomUtil.create('th', '', tr).textContent = r[0];
      L.DomUtil.create('td', '', tr).textContent = r[1];
    });
    if (link) {
      var a = L.DomUtil.create('a', 'record-link', root);
      a.href = link;
      a.textContent = 'Открыть запись';
    }
    return root;
  }

  function labelled(table, fields) {
    var columns = (state.data.columns || {})[table] || [];
    var rows = [];
    columns.forEach(function (c) {
      if (fields[c.name] === undefined) { return; }
      rows.push([c.label + (c.unit ? ', ' + c.unit : ''), fields[c.name] === '' ? '—' : fields[c.name]]);
    });
    return rows;
  }

  function getJson(url) {
    return fetch(url, { credentials: 'same-origin' }).then(function (r) {
      return r.json().then(function (body) { if (!r.ok) { throw new Error(body.error || r.statusText); } return body; });
    });
  }

  function showNode(number) {
    var n = state.nodes.get(number);
    if (!n) { status('Узел ' + number + ' не найден.'); return; }
    getJson('/api/node/' + number).then(function (d) {
      var rows = labelled('nodes', d.fields);
      rows.push(['Давление, кПа', fmt(d.pressure_kpa, 3) + (d.below_minimum ? ' — ниже минимального' : '')]);
      if (d.source) { rows.push(['Источник, давление, кПа', d.source.pressure_kpa]); }
      d.consumers.forEach(function (c) { rows.push(['Потребитель ' + c.fields.number, (c.fields.name || '') + ' ' + c.fields.load_m3_h + ' м³/ч']); });
      rows.push(['Участки', d.sections.join(', ') || '—']);
      L.popup().setLatLng(n.latlng).setContent(valueTable('Узел ' + number, rows, d.link)).openOn(state.map);
    }).catch(function (e) { status(e.message); });
  }

  function showSection(number, at) {
    var s = state.sections.get(number);
    if (!s) { status('Участок ' + number + ' не найден.'); return; }
    getJson('/api/section/' + number).then(function (d) {
      var rows = labelled('sections', d.fields);
      if (d.pipe) { rows.push(['Труба', (d.pipe.name || '') + ' ' + d.pipe.outer_mm + '×' + d.pipe.wall_mm + ' мм']); }
      if (d.result) {
        rows.push(['Расход, м³/ч', fmt(d.result.flow_m3_h, 3)], ['Скорость, м/с', fmt(d.result.velocity_m_s, 3)],
          ['Перепад давления, кПа', fmt(d.result.dp_kpa, 4)], ['Число Рейнольдса', fmt(d.result.reynolds, 0)], ['λ', fmt(d.result.lambda, 5)]);
      }
      L.popup().setLatLng(at || middle(s)).setContent(valueTable('Участок ' + number, rows, d.link)).openOn(state.map);
    }).catch(function (e) { status(e.message); });
  }

  function middle(s) {
    var a = state.nodes.get(s.n1).latlng, b = state.nodes.get(s.n2).latlng;
    return L.latLng((a.lat + b.lat) / 2, (a.lng + b.lng) / 2);
  }

  function find(event) {
    if (event) { event.preventDefault(); }
    var kind = $('find-kind').value, number = parseInt($('find-number').value, 10);
    var found = kind === 'node' ? state.nodes.get(number) : state.sections.get(number);
    if (isNaN(number) || !found || (kind === 'section' && !found.layer)) {
      status((kind === 'node' ? 'Узел ' : 'Участок ') + $('find-number').value + ' не найден.');
      return;
    }
    var at = kind === 'node' ? found.latlng : middle(found);
    // Close enough to tell the neighbours apart: some 800 units across.
    var close = Math.min(state.map.getMaxZoom(), Math.log2(state.map.getSize().x / 800));
    state.map.setView(at, Math.max(state.map.getZoom(), close));
    if (state.highlight) { state.highlight.remove(); }
    state.highlight = L.circleMarker(at, { renderer: state.renderer, radius: 14, weight: 3, color: '#0050ff', fill: false, interactive: false })
      .addTo(state.map);
    api.found = { kind: kind, number: number };
    if (kind === 'node') { showNode(number); } else { showSection(number, at); }
  }

  // Symbols shrink where sections are shorter on screen than the symbols are
  // wide, so that a dense centre seen from afar stays a network, not a blot.
  function symbolScale() {
    var px = state.typicalLength * Math.pow(2, state.map.getZoom());
    return px >= 24 ? 1 : px >= 10 ? 0.6 : 0.35;
  }
  function resizeSymbols() {
    var scale = symbolScale();
    if (scale === state.scale) { return; }
    state.scale = scale;
    // Sources stay full size: there are few, and the eye looks for them.
    state.nodes.forEach(function (n) { if (n.layer && !n.source) { n.layer.setRadius(n.radius * scale); } });
  }

  function redrawOverlays() { resizeSymbols(); drawArrows(); placeLabels(); }

  function start(data) {
    var t0 = performance.now();
    state.data = data;
    index(data);
    var map = L.map('map', { crs: L.CRS.Simple, preferCanvas: true, minZoom: -10, maxZoom: 6, zoomSnap: 0.25, attributionControl: false });
    state.map = map;
    state.renderer = L.canvas({ padding: 0.3, tolerance: 4 });
    map.createPane('labels').classList.add('label-pane');
    var points = [];
    state.nodes.forEach(function (n) { points.push(n.latlng); });
    if (points.length) { map.fitBounds(L.latLngBounds(points).pad(0.05)); } else { map.setView([0, 0], 0); }
    state.arrows = L.layerGroup().addTo(map);
    var hi = drawSections();
    var count = drawNodes();
    legend(hi);
    redrawOverlays();
    map.on('zoomend moveend', redrawOverlays);
    $('quantity').addEventListener('change', function () {
      state.quantity = this.value;
      legend(drawSections());
      drawArrows();
    });
    $('find-form').addEventListener('submit', find);
    if (!points.length) { status('В сети нет узлов с координатами.'); }
    // /map?node=N or /map?section=N (the results screens' links): centred on it, as a find.
    var params = new URLSearchParams(window.location.search);
    ['node', 'section'].forEach(function (kind) {
      if (!params.has(kind)) { return; }
      $('find-kind').value = kind;
      $('find-number').value = params.get(kind);
      find();
    });
    api.map = map;
    api.nodeAt = function (number) { var n = state.nodes.get(number); return n ? n.latlng : null; };
    // The colour a node is filled or a section drawn with (for the tests).
    api.colourOf = function (kind, number) {
      var item = (kind === 'node' ? state.nodes : state.sections).get(number);
      if (!item || !item.layer) { return null; }
      return kind === 'node' ? item.layer.options.fillColor : item.layer.options.color;
    };
    api.stats.nodes = count;
    api.stats.sections = state.sections.size;
    api.stats.buildMs = performance.now() - t0;
    requestAnimationFrame(function () {
      api.stats.readyMs = performance.now();  // since the navigation began
      api.ready = true;
      document.body.setAttribute('data-map-ready', '1');
    });
  }

  document.addEventListener('DOMContentLoaded', function () {
    getJson('/api/network').then(start).catch(function (e) { status('Карта не загружена: ' + e.message); });
  });
})();
