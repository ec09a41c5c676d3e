// The results map: a thin client over /api/network. Leaflet in its plain
// (non-geographic) coordinate system, every node and section drawn on one
// canvas by this file (no Leaflet layer per record); labels placed where
// they do not overlap, more as the user zooms in.
(function () {
  'use strict';

  var UNITS = { flow: 'м³/ч', velocity: 'м/с', dp: 'кПа', outage: 'м³/ч' };
  // outage: what the section's outage does (the study's load left without
  // gas or below the minimum pressure)
  var TITLES = { flow: 'Расход', velocity: 'Скорость', dp: 'Перепад давления',
    outage: 'Последствия отключения (нагрузка без газа или ниже минимума)' };
  var MAX_LABELS = 400;
  var MAX_ARROWS = 1500;

  var state = {
    map: null,
    renderer: null,
    data: null,
    nodes: new Map(),      // number -> {x, y, pressure, load, source, low, shade}
    sections: new Map(),   // number -> {n1, n2, box, flow, velocity, dp, outage, shade}
    nodeGrid: null,        // the nodes by where they are
    sectionGrid: null,     // the sections by their middles (long ones apart)
    attached: null,        // node number -> its sections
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

  // The whole network is one canvas drawn from the records themselves, not
  // a Leaflet layer per node and section: 10^5 layers cost seconds to make
  // and a full scan of them per click. What the eye cannot tell apart is
  // left out (level of detail on the canvas, per view): only what lies in
  // the view is drawn, nodes are bare dots where their symbols would be a
  // pixel wide, arrows only where a section is long enough to carry one.
  // Records are found again by a grid over the drawing's coordinates, so
  // that a click, a hover or an edit's redraw looks at a few cells only.
  var SHADES = 100;
  var SHADE = [];
  for (var k = 0; k <= SHADES; k++) { SHADE.push(ramp(k / SHADES)); }
  var GREY_NODE = '#8a8a8a', GREY_SECTION = '#6b6b6b';
  var TOLERANCE = 4;  // pixels around a symbol or line that still take its click

  function Grid(cell) { this.cell = cell; this.cells = new Map(); this.long = new Set(); }
  Grid.prototype.key = function (x, y) {
    var i = Math.max(-32768, Math.min(32767, Math.floor(x / this.cell)));
    var j = Math.max(-32768, Math.min(32767, Math.floor(y / this.cell)));
    return (i + 32768) * 65536 + (j + 32768);
  };
  // A point (a node, a short section's middle) in its cell; a section longer
  // than a cell in the list every search looks through.
  Grid.prototype.add = function (item, x, y, long) {
    if (long) { this.long.add(item); item.cell = null; return; }
    var k = this.key(x, y), list = this.cells.get(k);
    if (list) { list.push(item); } else { this.cells.set(k, [item]); }
    item.cell = k;
  };
  Grid.prototype.remove = function (item) {
    if (item.cell === undefined) { return; }
    if (item.cell === null) { this.long.delete(item); } else {
      var list = this.cells.get(item.cell), at = list ? list.indexOf(item) : -1;
      if (at >= 0) { list[at] = list[list.length - 1]; list.pop(); }
      if (list && !list.length) { this.cells.delete(item.cell); }
    }
    item.cell = undefined;
  };
  // Every item whose point lies in the box widened by a cell, and every long
  // one: f tests each exactly.
  Grid.prototype.visit = function (x0, y0, x1, y1, f) {
    var c = this.cell, i0 = Math.floor(x0 / c) - 1, i1 = Math.floor(x1 / c) + 1, j0 = Math.floor(y0 / c) - 1, j1 = Math.floor(y1 / c) + 1;
    if ((i1 - i0 + 1) * (j1 - j0 + 1) > this.cells.size) {
      this.cells.forEach(function (list) { for (var n = 0; n < list.length; n++) { f(list[n]); } });
    } else {
      for (var i = i0; i <= i1; i++) {
        for (var j = j0; j <= j1; j++) {
          var list = this.cells.get((Math.max(-32768, Math.min(32767, i)) + 32768) * 65536 + (Math.max(-32768, Math.min(32767, j)) + 32768));
          if (list) { for (var n = 0; n < list.length; n++) { f(list[n]); } }
        }
      }
    }
    this.long.forEach(f);
  };

  // Where the canvas puts a point of the drawing now (Leaflet's layer
  // points of its plain coordinate system: x right, y up, 2^zoom per unit).
  function projector() {
    var map = state.map, s = map.getZoomScale(map.getZoom(), 0), o = map.getPixelOrigin();
    return { s: s, ox: o.x, oy: o.y };
  }
  // The part of the drawing a box of layer points shows, widened by px.
  function worldBox(b, px) {
    var p = projector(), m = px / p.s;
    return [(b.min.x + p.ox) / p.s - m, -(b.max.y + p.oy) / p.s - m, (b.max.x + p.ox) / p.s + m, -(b.min.y + p.oy) / p.s + m];
  }

  function ends(s) {
    var a = state.nodes.get(s.n1), b = state.nodes.get(s.n2);
    return a && b ? [a, b] : null;
  }
  // A section indexed by its middle, or as long; its box kept for redraws.
  function placeSection(s) {
    if (s.cell !== undefined) { dirty(s.box); state.sectionGrid.remove(s); }
    var e = ends(s);
    s.box = null;
    if (!e) { return; }
    var a = e[0], b = e[1], c = state.sectionGrid.cell;
    s.box = [Math.min(a.x, b.x), Math.min(a.y, b.y), Math.max(a.x, b.x), Math.max(a.y, b.y)];
    state.sectionGrid.add(s, (a.x + b.x) / 2, (a.y + b.y) / 2, s.box[2] - s.box[0] > c || s.box[3] - s.box[1] > c);
    dirty(s.box);
  }
  function placeNode(n) {
    if (n.cell !== undefined) { dirty([n.x0, n.y0, n.x0, n.y0]); state.nodeGrid.remove(n); }
    state.nodeGrid.add(n, n.x, n.y, false);
    n.x0 = n.x; n.y0 = n.y;
    dirty([n.x, n.y, n.x, n.y]);
  }
  function attachTo(m, s) {
    var list = state.attached.get(m);
    if (!list) { state.attached.set(m, [s]); } else if (list.indexOf(s) < 0) { list.push(s); }
  }
  function attach(s) { attachTo(s.n1, s); attachTo(s.n2, s); }
  // Which sections meet at a node: made at the first edit, not on loading.
  function attachedTo(number) {
    if (!state.attached) { state.attached = new Map(); state.sections.forEach(attach); }
    return state.attached.get(number) || [];
  }
  function detach(s) {
    [s.n1, s.n2].forEach(function (m) {
      var list = state.attached.get(m), at = list ? list.indexOf(s) : -1;
      if (at >= 0) { list.splice(at, 1); }
    });
  }

  // A part of the drawing to draw again with the next frame (an edit's
  // records, before and after), not the whole canvas.
  function dirty(box) {
    var r = state.renderer;
    if (!box || !r || !r._map) { return; }
    var p = projector(), m = 20;
    var min = L.point(box[0] * p.s - p.ox - m, -box[3] * p.s - p.oy - m), max = L.point(box[2] * p.s - p.ox + m, -box[1] * p.s - p.oy + m);
    r._redrawBounds = r._redrawBounds || new L.Bounds();
    r._redrawBounds.extend(min);
    r._redrawBounds.extend(max);
    r._redrawRequest = r._redrawRequest || L.Util.requestAnimFrame(r._redraw, r);
  }
  function redrawAll() {
    var r = state.renderer;
    if (r._redrawRequest) { L.Util.cancelAnimFrame(r._redrawRequest); r._redrawRequest = null; }
    r._redrawBounds = null;
    r._redraw();
  }

  function nodeRadius(n, scale) {
    if (n.source) { return 7; }
    return Math.max(Math.round((n.load > 0 ? 3.5 : 3) * scale), 1);
  }

  // The network inside a box of layer points: sections by shade (one path
  // each), the red rings, the nodes by shade, the sources, the arrows.
  function drawNetwork(ctx, bounds) {
    var p = projector(), s = p.s, ox = p.ox, oy = p.oy;
    var box = worldBox(bounds, 16), x0 = box[0], y0 = box[1], x1 = box[2], y1 = box[3];
    var lines = [], grey = [], arrows = [];
    for (var k = 0; k <= SHADES; k++) { lines.push([]); }
    var view = state.map.getBounds(), vw = view.getWest(), ve = view.getEast(), vs = view.getSouth(), vn = view.getNorth(), withArrows = !!state.data.results, arrowCount = 0;
    state.sectionGrid.visit(x0, y0, x1, y1, function (sec) {
      var b = sec.box;
      if (!b || b[2] < x0 || b[0] > x1 || b[3] < y0 || b[1] > y1) { return; }
      var e = ends(sec);
      if (!e) { return; }
      var ax = e[0].x * s - ox, ay = -e[0].y * s - oy, bx = e[1].x * s - ox, by = -e[1].y * s - oy;
      (sec.shade < 0 ? grey : lines[sec.shade]).push(ax, ay, bx, by);
      if (withArrows && arrowCount < MAX_ARROWS && isFinite(sec.flow) && sec.flow !== 0) {
        var dx = bx - ax, dy = by - ay, len = Math.sqrt(dx * dx + dy * dy);
        var mx = (e[0].x + e[1].x) / 2, my = (e[0].y + e[1].y) / 2;
        if (len >= 36 && mx >= vw && mx <= ve && my >= vs && my <= vn) {
          var f = sec.flow < 0 ? -1 : 1;
          arrows.push((ax + bx) / 2, (ay + by) / 2, f * dx / len, f * dy / len);
          arrowCount++;
        }
      }
    });
    // Lines narrow with the symbols: seen from afar, a main 7 pixels wide
    // over sections 4 pixels long would cover its neighbours. Where nodes
    // are dots every line is one pixel wide, its colour alone telling the
    // quantity (and a canvas of 10^5 one-pixel lines draws in a third of
    // the time of wider ones).
    var scale = symbolScale(), dots = Math.round(3 * scale) <= 1, rings = [], sources = [];
    ctx.lineCap = dots ? 'butt' : 'round';
    ctx.lineJoin = 'round';
    ctx.globalAlpha = 0.9;
    strokeLines(ctx, grey, GREY_SECTION, dots ? 1 : sectionWidth(null, scale));
    for (k = 0; k <= SHADES; k++) { strokeLines(ctx, lines[k], SHADE[k], dots ? 1 : 1 + 6 * scale * Math.sqrt(k / SHADES)); }
    ctx.globalAlpha = 1;
    var circles = [], squares = [];
    for (k = 0; k <= SHADES + 1; k++) { circles.push([]); squares.push([]); }
    state.nodeGrid.visit(x0, y0, x1, y1, function (n) {
      if (n.x < x0 || n.x > x1 || n.y < y0 || n.y > y1) { return; }
      var px = n.x * s - ox, py = -n.y * s - oy, shade = n.shade < 0 ? SHADES + 1 : n.shade;
      if (n.low) { rings.push(px, py); }
      if (n.source) { sources.push(n); } else { (n.load > 0 ? squares : circles)[shade].push(px, py); }
    });
    // A node below the minimum: a red ring, far out a red square behind its dot.
    ctx.beginPath();
    if (dots) {
      for (k = 0; k < rings.length; k += 2) { ctx.rect(rings[k] - 2.5, rings[k + 1] - 2.5, 5, 5); }
      ctx.fillStyle = '#c00';
      ctx.fill();
    } else {
      var ring = 8 * scale;
      for (k = 0; k < rings.length; k += 2) { ctx.moveTo(rings[k] + ring, rings[k + 1]); ctx.arc(rings[k], rings[k + 1], ring, 0, 2 * Math.PI); }
      ctx.strokeStyle = '#c00';
      ctx.lineWidth = 3 * Math.max(scale, 0.67);
      ctx.stroke();
    }
    var r = Math.max(Math.round(3 * scale), 1), q = Math.max(Math.round(3.5 * scale), 1);
    for (k = 0; k <= SHADES + 1; k++) {
      var fill = k > SHADES ? GREY_NODE : SHADE[k];
      fillSymbols(ctx, circles[k], fill, '#333', dots ? 0 : r, dots);
      fillSymbols(ctx, squares[k], fill, '#222', dots ? 0 : q, dots, true);
    }
    sources.forEach(function (n) {
      var px = n.x * s - ox, py = -n.y * s - oy;
      ctx.beginPath();
      ctx.moveTo(px, py - 7 * 1.3);
      ctx.lineTo(px + 7 * 1.15, py + 7 * 0.75);
      ctx.lineTo(px - 7 * 1.15, py + 7 * 0.75);
      ctx.closePath();
      ctx.fillStyle = n.shade < 0 ? GREY_NODE : SHADE[n.shade];
      ctx.fill();
      ctx.lineWidth = 2;
      ctx.strokeStyle = '#000';
      ctx.stroke();
    });
    ctx.beginPath();
    for (k = 0; k < arrows.length; k += 4) {
      var mx2 = arrows[k], my2 = arrows[k + 1], ux = arrows[k + 2], uy = arrows[k + 3];
      ctx.moveTo(mx2 + 6 * ux, my2 + 6 * uy);
      ctx.lineTo(mx2 - 5 * ux - 4 * uy, my2 - 5 * uy + 4 * ux);
      ctx.lineTo(mx2 - 5 * ux + 4 * uy, my2 - 5 * uy - 4 * ux);
      ctx.closePath();
    }
    ctx.globalAlpha = 0.9;
    ctx.fillStyle = '#111';
    ctx.fill();
    ctx.lineWidth = 1;
    ctx.strokeStyle = '#111';
    ctx.stroke();
    ctx.globalAlpha = 1;
    if (!state.redrawing) { api.stats.arrows = arrowCount; }
  }
  function strokeLines(ctx, list, colour, width) {
    if (!list.length) { return; }
    ctx.beginPath();
    for (var i = 0; i < list.length; i += 4) { ctx.moveTo(list[i], list[i + 1]); ctx.lineTo(list[i + 2], list[i + 3]); }
    ctx.strokeStyle = colour;
    ctx.lineWidth = width;
    ctx.stroke();
  }
  // Nodes of one fill: outlined circles or squares, or bare dots far out,
  // where an outline would be all there is of them.
  function fillSymbols(ctx, list, fill, outline, r, dots, square) {
    if (!list.length) { return; }
    ctx.beginPath();
    for (var i = 0; i < list.length; i += 2) {
      var x = list[i], y = list[i + 1];
      if (dots || square) { var h = dots ? 1 : r; ctx.rect(x - h, y - h, 2 * h, 2 * h); } else { ctx.moveTo(x + r, y); ctx.arc(x, y, r, 0, 2 * Math.PI); }
    }
    ctx.fillStyle = fill;
    ctx.fill();
    if (dots) { return; }
    ctx.lineWidth = 1;
    ctx.strokeStyle = outline;
    ctx.stroke();
  }

  // What is under a point of the canvas (layer points): the nearest node
  // whose symbol takes it, else the nearest section whose line does.
  function hitAt(point) {
    var p = projector(), s = p.s, scale = symbolScale();
    var wx = (point.x + p.ox) / s, wy = -(point.y + p.oy) / s, reach = (12 + TOLERANCE) / s;
    var best = null, bestD = Infinity;
    state.nodeGrid.visit(wx - reach, wy - reach, wx + reach, wy + reach, function (n) {
      var dx = (n.x - wx) * s, dy = (n.y - wy) * s, d = Math.sqrt(dx * dx + dy * dy);
      if (d <= nodeRadius(n, scale) + 1 + TOLERANCE && d < bestD) { best = n; bestD = d; }
    });
    if (best) { return { kind: 'node', number: best.number }; }
    reach = (8 + TOLERANCE) / s;
    state.sectionGrid.visit(wx - reach, wy - reach, wx + reach, wy + reach, function (sec) {
      var b = sec.box;
      if (!b || b[2] < wx - reach || b[0] > wx + reach || b[3] < wy - reach || b[1] > wy + reach) { return; }
      var e = ends(sec);
      if (!e) { return; }
      var ax = e[0].x, ay = e[0].y, dx = e[1].x - ax, dy = e[1].y - ay, len2 = dx * dx + dy * dy;
      var t = len2 ? Math.max(0, Math.min(1, ((wx - ax) * dx + (wy - ay) * dy) / len2)) : 0;
      var d = Math.hypot(ax + t * dx - wx, ay + t * dy - wy) * s;
      if (d <= sectionWidth(sec, scale) / 2 + TOLERANCE && d < bestD) { best = sec; bestD = d; }
    });
    return best ? { kind: 'section', number: best.number } : null;
  }
  // A section's line width (for the mouse: a one-pixel line far out takes
  // clicks as near as a wider one would).
  function sectionWidth(sec, scale) {
    return !sec || sec.shade < 0 ? 1.5 * Math.max(scale, 0.67) : 1 + 6 * scale * Math.sqrt(sec.shade / SHADES);
  }

  // Leaflet's canvas renderer, drawing the network under its few own layers
  // (the find's ring, the editor's mark) and answering the mouse for it.
  var hitTargets = { node: new L.Evented(), section: new L.Evented() };
  hitTargets.node.options = {};
  hitTargets.section.options = {};
  var NetworkCanvas = L.Canvas.extend({
    _draw: function () {
      var bounds = this._redrawBounds, ctx = this._ctx;
      ctx.save();
      if (bounds) {
        var size = bounds.getSize();
        ctx.beginPath();
        ctx.rect(bounds.min.x, bounds.min.y, size.x, size.y);
        ctx.clip();
      }
      state.redrawing = !!bounds;
      if (state.nodeGrid) { drawNetwork(ctx, bounds || this._bounds); }
      this._drawing = true;
      for (var order = this._drawFirst; order; order = order.next) {
        var layer = order.layer;
        if (!bounds || (layer._pxBounds && layer._pxBounds.intersects(bounds))) { layer._updatePath(); }
      }
      this._drawing = false;
      ctx.restore();
    },
    _onClick: function (e) {
      L.Canvas.prototype._onClick.call(this, e);
      // A map dragged and let go is no click; a new press starts afresh.
      if (!state.nodeGrid || (e.type !== 'mousedown' && this._map._draggableMoved(this._map))) { return; }
      var hit = hitAt(this._map.mouseEventToLayerPoint(e));
      if (!hit) { return; }
      var target = hitTargets[hit.kind];
      target.number = hit.number;
      L.DomEvent.fakeStop(e);
      this._fireEvent([target], e);
    },
    _handleMouseHover: function (e, point) {
      if (this._mouseHoverThrottled || !state.nodeGrid) { return; }
      L.DomUtil[hitAt(point) ? 'addClass' : 'removeClass'](this._container, 'leaflet-interactive');
      this._mouseHoverThrottled = true;
      setTimeout(L.Util.bind(function () { this._mouseHoverThrottled = false; }, this), 32);
    }
  });
  hitTargets.node.on('click', function (e) {
    var number = hitTargets.node.number;
    if (api.intercept && api.intercept('node', number, e)) { return; }
    showNode(number);
  }).on('mousedown', function (e) { if (api.nodeDown) { api.nodeDown(hitTargets.node.number, e); } });
  hitTargets.section.on('click', function (e) {
    var number = hitTargets.section.number;
    if (api.intercept && api.intercept('section', number, e)) { return; }
    showSection(number, e.latlng);
  });

  function toLatLng(x, y) { return L.latLng(y, x); }

  // The records from the buffer's columns (readMapData): the results come
  // in the records' order, so a row is looked up by number only where that
  // order breaks (a record without results, an outage).
  function index(data) {
    var results = data.results, nodes = data.nodes, sections = data.sections;
    var noNodes = { node: [], pressure: [] }, noSections = { number: [], flow: [], velocity: [], dp: [] };
    var nodeRows = results ? results.nodes : noNodes, sectionRows = results ? results.sections : noSections;
    var pressureAt = rowFinder(nodeRows.node), flowAt = rowFinder(sectionRows.number);
    var outage = new Map();
    (data.outages || []).forEach(function (o) { outage.set(o[0], o[1]); });
    var difference = !!(results && results.difference);
    var load = new Map();
    for (var c = 0; c < data.loads.node.length; c++) { load.set(data.loads.node[c], data.loads.load[c]); }
    var sources = new Set(data.sources);
    var minimum = data.general.min_pressure_kpa;
    var lo = Infinity, hi = -Infinity, x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (var at = 0; at < nodes.number.length; at++) {
      var number = whole(nodes.number[at]), x = whole(nodes.x[at]), y = whole(nodes.y[at]);
      if (x !== x || y !== y) { continue; }
      var row = pressureAt(at, number), p = row < 0 ? null : orNull(nodeRows.pressure[row]);
      if (p !== null) { lo = Math.min(lo, p); hi = Math.max(hi, p); }
      x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
      state.nodes.set(number, {
        number: number, x: x, y: y, version: whole(nodes.version[at]), pressure: p, load: load.get(number) || 0,
        source: sources.has(number), low: !difference && p !== null && minimum != null && p < minimum, shade: -1, cell: undefined, x0: 0, y0: 0
      });
    }
    state.pressureRange = lo <= hi ? [lo, hi] : null;
    state.extent = x0 <= x1 ? [x0, y0, x1, y1] : null;
    var lengths = [], count = sections.number.length, every = Math.max(1, Math.floor(count / 5000));  // a sample is enough for the median
    for (var i = 0; i < count; i++) {
      var s = whole(sections.number[i]), n1 = orNull(whole(sections.node1[i])), n2 = orNull(whole(sections.node2[i])), r = flowAt(i, s);
      state.sections.set(s, { number: s, n1: n1, n2: n2, version: whole(sections.version[i]), length: orNull(whole(sections.length[i])),
        flow: r < 0 ? undefined : orNull(sectionRows.flow[r]), velocity: r < 0 ? undefined : orNull(sectionRows.velocity[r]),
        dp: r < 0 ? undefined : orNull(sectionRows.dp[r]), outage: outage.get(s), shade: -1, box: null });
      var a = i % every ? null : state.nodes.get(n1), b = a && state.nodes.get(n2);
      if (b) { lengths.push(Math.abs(a.y - b.y) + Math.abs(a.x - b.x)); }
    }
    lengths.sort(function (u, v) { return u - v; });
    state.typicalLength = lengths.length ? Math.max(lengths[Math.floor(lengths.length / 2)], 1) : 100;
    state.nodes.forEach(function (n) { n.shade = pressureShade(n.pressure); });
    // Cells of a few typical sections across: a dozen nodes each in a
    // dense centre, never more than 1024 a side.
    var span = state.extent ? Math.max(state.extent[2] - state.extent[0], state.extent[3] - state.extent[1]) : 1;
    var cell = Math.max(4 * state.typicalLength, span / 1024, 1);
    state.nodeGrid = new Grid(cell);
    state.sectionGrid = new Grid(cell);
    state.attached = null;
    state.nodes.forEach(placeNode);
    state.sections.forEach(placeSection);
  }

  // A whole number of the buffer's float64 columns as a small integer, as
  // JSON.parse gives it: record numbers are the maps' keys, and doubles
  // there cost a box each and a slower hash.
  function whole(v) { return (v | 0) === v ? v | 0 : v; }
  // An absent value of the buffer (NaN) as the JSON had it (null).
  function orNull(v) { return v !== v ? null : v; }
  // The row of a record's number in a column of numbers: the one at the
  // record's own place when the order holds, else found by a map built once.
  function rowFinder(numbers) {
    var map = null;
    return function (at, number) {
      if (numbers[at] === number) { return at; }
      if (!map) { map = new Map(); for (var k = 0; k < numbers.length; k++) { map.set(numbers[k], k); } }
      var row = map.get(number);
      return row === undefined ? -1 : row;
    };
  }

  function pressureShade(p) {
    if (p === null || !state.pressureRange) { return -1; }
    var r = state.pressureRange, span = r[1] - r[0];
    return Math.round(Math.max(0, Math.min(1, span > 0 ? (p - r[0]) / span : 0.5)) * SHADES);
  }

  function quantityRange() {
    var hi = 0;
    state.sections.forEach(function (s) { var v = Math.abs(s[state.quantity]); if (isFinite(v)) { hi = Math.max(hi, v); } });
    return hi;
  }

  // Each section's shade of the ramp for the quantity shown (its width
  // grows with it); -1 grey where it has no value.
  function shadeSections() {
    var hi = quantityRange();
    state.sections.forEach(function (s) {
      var v = Math.abs(s[state.quantity]);
      s.shade = !isFinite(v) || hi <= 0 ? -1 : Math.round(Math.min(1, v / hi) * SHADES);
    });
    return hi;
  }

  // The editor's way in (map-edit.js): records written or removed on the
  // map redrawn one by one (the part of the canvas they were and are in),
  // never the whole network.
  function putNode(number, x, y, version) {
    var n = state.nodes.get(number);
    if (!n) {
      n = { number: number, pressure: null, load: 0, source: false, low: false, shade: -1 };
      state.nodes.set(number, n);
    }
    n.x = x; n.y = y; n.version = version;
    placeNode(n);
    attachedTo(number).slice().forEach(placeSection);
  }
  function putSection(number, n1, n2, version, length) {
    var s = state.sections.get(number);
    if (!s) { s = { number: number, shade: -1 }; state.sections.set(number, s); } else if (state.attached) { detach(s); }
    s.n1 = n1; s.n2 = n2; s.version = version; s.length = length;
    if (state.attached) { attach(s); }
    placeSection(s);
  }
  function removeRecord(kind, number) {
    var all = kind === 'node' ? state.nodes : state.sections, item = all.get(number);
    if (!item) { return; }
    all.delete(number);
    if (kind === 'node') {
      dirty([item.x, item.y, item.x, item.y]);
      state.nodeGrid.remove(item);
      attachedTo(number).slice().forEach(placeSection);
    } else {
      if (state.attached) { detach(item); }
      dirty(item.box);
      state.sectionGrid.remove(item);
    }
  }
  function sectionsOf(number) { return attachedTo(number).slice(); }
  // The node nearest a point within px pixels, or null.
  function nodeNear(latlng, px) {
    var s = projector().s, reach = px / s, best = null, bestD = px;
    state.nodeGrid.visit(latlng.lng - reach, latlng.lat - reach, latlng.lng + reach, latlng.lat + reach, function (n) {
      var d = Math.hypot(n.x - latlng.lng, n.y - latlng.lat) * s;
      if (d <= bestD) { best = n; bestD = d; }
    });
    return best;
  }

  // Labels (number and pressure): candidates in view by priority, four
  // positions each, taken where they overlap neither a placed label nor a
  // node's symbol; the rest reported, never drawn over one another. What is
  // taken is kept in a bitmap of 4-pixel cells over the view (a box takes
  // every cell it touches), so that 10^5 nodes in view cost one pass.
  function labelFirst(a, b) {
    var pa = (a.source ? 0 : a.low ? 1 : 2), pb = (b.source ? 0 : b.low ? 1 : 2);
    if (pa !== pb) { return pa - pb; }
    var qa = a.pressure === null ? Infinity : a.pressure, qb = b.pressure === null ? Infinity : b.pressure;
    return qa - qb || a.number - b.number;
  }
  function labelText(n) { return String(n.number) + (n.pressure === null ? '' : ' · ' + fmt(n.pressure, 2)); }
  // labelText(n).length, counted instead of written: every node in view is
  // measured for its spots, and 10^5 texts made for a few hundred labels
  // cost a tenth of a second. Where rounding to two places could carry into
  // the whole part (or the pressure is not finite), the text itself says.
  function wholeLength(v) { var len = 1; while (v >= 10) { v = Math.floor(v / 10); len++; } return len; }
  function labelLength(n) {
    var len = (n.number < 0 ? 1 : 0) + wholeLength(Math.abs(n.number)), p = n.pressure;
    if (p === null) { return len; }
    var a = Math.abs(p), whole = Math.floor(a);
    if (!(a < 1e21) || a - whole >= 0.99 || n.number !== Math.floor(n.number)) { return labelText(n).length; }
    return len + 3 + (p < 0 ? 1 : 0) + wholeLength(whole) + 3;
  }
  function labelSpots(n, px, py) {
    var w = 6.2 * labelLength(n) + 6, h = 14;
    return [[px + 5, py - h - 3, px + 5 + w, py - 3], [px + 5, py + 3, px + 5 + w, py + 3 + h],
      [px - w - 5, py - h - 3, px - 5, py - 3], [px - w - 5, py + 3, px - 5, py + 3 + h]];
  }
  function placeLabels() {
    var map = state.map, pane = map.getPane('labels'), bounds = map.getBounds();
    while (pane.firstChild) { pane.removeChild(pane.firstChild); }
    var CELL = 4, MARGIN = 64, size = map.getSize(), corner = map.containerPointToLayerPoint([-MARGIN, -MARGIN]);
    var cols = Math.ceil((size.x + 2 * MARGIN) / CELL), rows = Math.ceil((size.y + 2 * MARGIN) / CELL);
    var taken = new Uint8Array(cols * rows);
    // The cells a box of layer points touches, or null when it leaves the bitmap.
    function span(b) {
      var i0 = Math.floor((b[0] - corner.x) / CELL), i1 = Math.floor((b[2] - corner.x) / CELL);
      var j0 = Math.floor((b[1] - corner.y) / CELL), j1 = Math.floor((b[3] - corner.y) / CELL);
      return i0 < 0 || j0 < 0 || i1 >= cols || j1 >= rows ? null : [i0, j0, i1, j1];
    }
    function free(c) {
      for (var j = c[1]; j <= c[3]; j++) { for (var i = c[0]; i <= c[2]; i++) { if (taken[j * cols + i]) { return false; } } }
      return true;
    }
    function take(c) {
      for (var j = c[1]; j <= c[3]; j++) { for (var i = c[0]; i <= c[2]; i++) { taken[j * cols + i] = 1; } }
    }
    var pr = projector(), x0 = bounds.getWest(), x1 = bounds.getEast(), y0 = bounds.getSouth(), y1 = bounds.getNorth(), visible = [];
    state.nodeGrid.visit(x0, y0, x1, y1, function (n) {
      if (n.x < x0 || n.x > x1 || n.y < y0 || n.y > y1) { return; }
      var px = n.x * pr.s - pr.ox, py = -n.y * pr.s - pr.oy, c = span([px - 4, py - 4, px + 4, py + 4]);
      visible.push(n);
      if (c) { take(c); }
    });
    // Only a node with a spot still free after the symbols can take a
    // label: seen from afar that is a few of 10^5, and only they are sorted.
    var open = visible.filter(function (n) {
      var spots = labelSpots(n, n.x * pr.s - pr.ox, -n.y * pr.s - pr.oy);
      for (var k = 0; k < 4; k++) { var c = span(spots[k]); if (c && free(c)) { return true; } }
      return false;
    }).sort(labelFirst);
    var placed = 0;
    for (var k = 0; k < open.length && placed < MAX_LABELS; k++) {
      var n = open[k], spots = labelSpots(n, n.x * pr.s - pr.ox, -n.y * pr.s - pr.oy);
      for (var t = 0; t < 4; t++) {
        var c = span(spots[t]);
        if (!c || !free(c)) { continue; }
        take(c);
        var div = L.DomUtil.create('div', 'node-label' + (n.low ? ' low' : ''), pane);
        div.textContent = labelText(n);
        L.DomUtil.setPosition(div, L.point(spots[t][0], spots[t][1]));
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
      line('legend-note', (state.data.shown_error ? state.data.shown_error + ' ' : 'Результатов расчёта нет — ') +
        'показана схема сети по координатам узлов.');
    } else {
      var shown = state.data.results;
      if (shown.summary.stale) { line('legend-note stale', 'Данные изменены после расчёта: результаты устарели.'); }
      if (shown.label) { line('legend-note shown', shown.label); }
      line('legend-title', (shown.difference ? 'Разность давлений' : 'Давление') + ' в узлах, кПа');
      var bar = L.DomUtil.create('div', 'legend-bar', box);
      bar.style.background = rampCss();
      var r = state.pressureRange || [0, 0];
      var scale = L.DomUtil.create('div', 'legend-scale', box);
      L.DomUtil.create('span', '', scale).textContent = fmt(r[0], 2);
      L.DomUtil.create('span', '', scale).textContent = fmt(r[1], 2);
      line('legend-title', (shown.difference && state.quantity === 'flow' ? 'Разность расходов' : TITLES[state.quantity]) +
        ' на участках, ' + UNITS[state.quantity]);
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
      L.popup().setLatLng(toLatLng(n.x, n.y)).setContent(valueTable('Узел ' + number, rows, d.link)).openOn(state.map);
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
    var a = state.nodes.get(s.n1), b = state.nodes.get(s.n2);
    return toLatLng((a.x + b.x) / 2, (a.y + b.y) / 2);
  }

  function find(event) {
    if (event) { event.preventDefault(); }
    var kind = $('find-kind').value, number = parseInt($('find-number').value, 10);
    var found = kind === 'node' ? state.nodes.get(number) : state.sections.get(number);
    if (isNaN(number) || !found || (kind === 'section' && !ends(found))) {
      status((kind === 'node' ? 'Узел ' : 'Участок ') + $('find-number').value + ' не найден.');
      return;
    }
    var at = kind === 'node' ? toLatLng(found.x, found.y) : middle(found);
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
  // Sources stay full size: there are few, and the eye looks for them.
  function symbolScale() {
    var px = state.typicalLength * Math.pow(2, state.map.getZoom());
    return px >= 24 ? 1 : px >= 10 ? 0.6 : 0.35;
  }

  function start(data) {
    var t0 = performance.now();
    state.data = data;
    // ?layer=outage opens the map on the outage study's colours.
    var layer = new URLSearchParams(window.location.search).get('layer');
    if (layer && TITLES[layer]) { state.quantity = layer; $('quantity').value = layer; }
    performance.mark('map-start');
    index(data);
    performance.mark('map-indexed');
    var map = L.map('map', { crs: L.CRS.Simple, preferCanvas: true, minZoom: -10, maxZoom: 6, zoomSnap: 0.25, attributionControl: false });
    state.map = map;
    state.renderer = L.canvas({ padding: 0.3, tolerance: 4 });
    map.createPane('labels').classList.add('label-pane');
    var e = state.extent;
    if (e) { map.fitBounds(L.latLngBounds([e[1], e[0]], [e[3], e[2]]).pad(0.05)); } else { map.setView([0, 0], 0); }
    var hi = shadeSections();
    state.renderer = new NetworkCanvas({ padding: 0.3, tolerance: TOLERANCE }).addTo(map);  // drawn here, at once
    performance.mark('map-drawn');
    legend(hi);
    placeLabels();
    performance.mark('map-labels');
    map.on('zoomend moveend', placeLabels);
    $('quantity').addEventListener('change', function () {
      state.quantity = this.value;
      legend(shadeSections());
      redrawAll();
    });
    $('find-form').addEventListener('submit', find);
    if (!e) { status('В сети нет узлов с координатами.'); }
    // /map?node=N or /map?section=N (the results screens' links): centred on it, as a find.
    var params = new URLSearchParams(window.location.search);
    ['node', 'section'].forEach(function (kind) {
      if (!params.has(kind)) { return; }
      $('find-kind').value = kind;
      $('find-number').value = params.get(kind);
      find();
    });
    api.map = map;
    api.state = state;
    api.putNode = putNode;
    api.putSection = putSection;
    api.removeRecord = removeRecord;
    api.redrawLabels = placeLabels;
    api.sectionsOf = sectionsOf;
    api.nodeNear = nodeNear;
    api.showNode = showNode;
    api.showSection = showSection;
    api.nodeAt = function (number) { var n = state.nodes.get(number); return n ? toLatLng(n.x, n.y) : null; };
    api.latLngOf = function (n) { return toLatLng(n.x, n.y); };
    // The colour a node is filled or a section drawn with (for the tests).
    api.colourOf = function (kind, number) {
      var item = (kind === 'node' ? state.nodes : state.sections).get(number);
      if (!item || (kind === 'section' && !ends(item))) { return null; }
      return item.shade < 0 ? (kind === 'node' ? GREY_NODE : GREY_SECTION) : SHADE[item.shade];
    };
    api.stats.nodes = state.nodes.size;
    api.stats.sections = state.sections.size;
    api.stats.buildMs = performance.now() - t0;
    requestAnimationFrame(function () {
      api.stats.readyMs = performance.now();  // since the navigation began
      api.ready = true;
      document.body.setAttribute('data-map-ready', '1');
    });
  }

  // The map's data as one buffer (the server's map_binary.hpp): a header of
  // counts, the small members as JSON text, then columns of float64 numbers
  // read in place as typed arrays.
  var MAP_DATA_VERSION = 1, HEADER = 32;
  function readMapData(buffer) {
    var head = buffer.byteLength >= HEADER ? new DataView(buffer, 0, HEADER) : null;
    var magic = head ? String.fromCharCode(head.getUint8(0), head.getUint8(1), head.getUint8(2), head.getUint8(3)) : '';
    if (magic !== 'NDMP' || head.getUint32(4, true) !== MAP_DATA_VERSION) {
      throw new Error('данные карты в другом формате, чем ждёт страница: обновите страницу (Ctrl+F5)');
    }
    var metaBytes = head.getUint32(8, true), n = [];
    for (var k = 12; k < HEADER; k += 4) { n.push(head.getUint32(k, true)); }
    var at = HEADER + Math.ceil(metaBytes / 8) * 8, size = at + 8 * (4 * n[0] + 5 * n[1] + 2 * n[2] + 2 * n[3] + 4 * n[4]);
    if (buffer.byteLength !== size) {
      throw new Error('данные карты пришли не целиком (' + buffer.byteLength + ' байт из ' + size + '): обновите страницу');
    }
    var data = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, HEADER, metaBytes)));
    function columns(count, names) {
      var out = {};
      names.forEach(function (name) { out[name] = new Float64Array(buffer, at, count); at += 8 * count; });
      return out;
    }
    var drawing = {
      nodes: columns(n[0], ['number', 'x', 'y', 'version']),
      sections: columns(n[1], ['number', 'node1', 'node2', 'version', 'length']),
      loads: columns(n[2], ['node', 'load'])
    };
    var rows = { nodes: columns(n[3], ['node', 'pressure']), sections: columns(n[4], ['number', 'flow', 'velocity', 'dp']) };
    if ('general' in data) { Object.assign(data, drawing); }
    if (data.results) { Object.assign(data.results, rows); }
    return data;
  }
  function getMapData(url) {
    return fetch(url, { credentials: 'same-origin' }).then(function (r) {
      if (r.ok) { return r.arrayBuffer().then(readMapData); }
      // The server's refusal as text, or the message of its error page.
      return r.text().then(function (text) {
        var type = r.headers.get('Content-Type') || '', message = text;
        if (type.indexOf('html') >= 0) {
          var main = new DOMParser().parseFromString(text, 'text/html').querySelector('main');
          message = main ? main.textContent : '';
        }
        throw new Error(message.replace(/\s+/g, ' ').trim() || 'сервер ответил ' + r.status);
      });
    });
  }

  document.addEventListener('DOMContentLoaded', function () {
    // The drawing and the results asked for at once, on two connections:
    // the server reads and writes them side by side. The page started
    // both already (its preload links, which carry its own ?scenario=,
    // ?outage= or ?compare=): the same addresses take those answers.
    performance.mark('map-fetch');
    var query = window.location.search;
    function address(part, otherwise) { var link = $('map-data-' + part); return link ? link.href : otherwise; }
    Promise.all([getMapData(address('drawing', '/api/network.bin?part=drawing')),
      getMapData(address('results', '/api/network.bin' + (query ? query + '&' : '?') + 'part=results'))])
      .then(function (parts) { start(Object.assign(parts[0], parts[1])); })
      .catch(function (e) { status('Карта не загружена: ' + e.message); });
  });
})();
