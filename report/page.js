// The flight report's page: the summary, a section per burn, the pictures
// (the orbit plane view and the ground track, in SVG), one uPlot chart per
// plot of the embedded data with the vessel's events marked and labelled and
// the shadow shaded on each, and the event lists. What it managed is kept on
// #report-status (data-state "done" or "failed", the plots drawn, the script
// errors) and on each figure (data-pixels, data-ticks: the tick labels drawn
// per axis; data-labels: the boxes of the event labels and data-area: the
// plotting area, in CSS pixels), so that a headless browser can check the
// page; the page says something only when a plot failed.
(function () {
  "use strict";
  var statusEl = document.getElementById("report-status");
  var data = JSON.parse(document.getElementById("report-data").textContent);
  var palette = ["#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b",
                 "#e377c2", "#17becf", "#bcbd22", "#7f7f7f", "#393b79", "#637939"];

  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function clock(s) {
    if (s === null || s === undefined || !isFinite(s)) return "";
    var neg = s < 0;
    s = Math.round(Math.abs(s));
    var h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60, sec = s % 60;
    var mm = (m < 10 ? "0" : "") + m, ss = (sec < 10 ? "0" : "") + sec;
    return (neg ? "-" : "") + (h > 0 ? h + ":" + mm + ":" + ss : m + ":" + ss);
  }

  // Decimals that write the tick increment exactly (2.5 needs one, 0.0005 four).
  function decimalsOf(incr) {
    var d = 0;
    while (d < 15 && Math.abs(Math.round(incr * Math.pow(10, d)) - incr * Math.pow(10, d)) > 1e-6 * Math.pow(10, d) * incr) d++;
    return d;
  }

  // Tick labels with the precision the ticks' spacing needs, so that a range
  // of 3 m at 400 km reads 400.000, 400.001, ... and not 400, 400, 400.
  function ticks(splits, incr) {
    var big = 0;
    splits.forEach(function (v) { if (v !== null && isFinite(v)) big = Math.max(big, Math.abs(v)); });
    if (!(incr > 0)) incr = big || 1;
    var d = decimalsOf(incr);
    var exp = big >= 1e7 || (incr < 1e-4 && big < 1e-2);
    return splits.map(function (v) {
      if (v === null || !isFinite(v)) return "";
      if (Math.abs(v) < incr * 1e-6) return "0";
      if (exp) {
        var digits = Math.max(0, Math.min(12, Math.floor(Math.log10(Math.abs(v))) - Math.floor(Math.log10(incr))));
        return v.toExponential(digits);
      }
      return v.toFixed(d);
    });
  }

  // A log axis labels its decades only.
  function logTicks(splits) {
    return splits.map(function (v) {
      if (!(v > 0)) return "";
      var e = Math.log10(v);
      return Math.abs(e - Math.round(e)) < 1e-9 ? String(+v.toPrecision(1)) : "";
    });
  }

  function rgb(hex) {
    return [parseInt(hex.substr(1, 2), 16), parseInt(hex.substr(3, 2), 16), parseInt(hex.substr(5, 2), 16)];
  }

  function table(rows, cls) {
    var t = el("table", cls);
    rows.forEach(function (row) {
      var tr = el("tr");
      tr.appendChild(el("th", "", row[0]));
      tr.appendChild(el("td", "", row[1]));
      t.appendChild(tr);
    });
    return t;
  }

  // Summary and burns.
  document.getElementById("summary").appendChild(table(data.summary, "summary"));
  // Two flights: their figures side by side, B's lines dashed over A's on every plot.
  if (data.compare) {
    var cmp = el("section", "compare");
    cmp.id = "compare";
    cmp.appendChild(el("h2", "", "Two flights: A " + data.compare.a + ", B " + data.compare.b +
                                 " (vessel " + data.compare.vesselB + "; B's lines dashed on the plots)"));
    var ct = el("table", "burn compare");
    var head = el("tr");
    ["", "A", "B", "B \u2212 A"].forEach(function (h) { head.appendChild(el("th", "", h)); });
    ct.appendChild(head);
    data.compare.rows.forEach(function (row) {
      var tr = el("tr");
      tr.appendChild(el("th", "", row[0]));
      for (var k = 1; k < 4; k++) tr.appendChild(el("td", "", row[k]));
      ct.appendChild(tr);
    });
    cmp.appendChild(ct);
    cmp.appendChild(downloadLink("comparison.csv", function () {
      return ["figure,A,B,B-A"].concat(data.compare.rows.map(function (r) {
        return r.map(function (c) { return /[",]/.test(c) ? '"' + c.replace(/"/g, '""') + '"' : c; }).join(",");
      })).join("\n") + "\n";
    }));
    document.getElementById("summary").appendChild(cmp);
  }
  var burnsEl = document.getElementById("burns");
  data.burns.forEach(function (b, i) {
    var sec = el("section", "burn");
    sec.id = "burn-" + (i + 1);
    sec.appendChild(el("h2", "", b.title));
    sec.appendChild(el("p", "note", b.note));
    sec.appendChild(table(b.rows, "burn"));
    burnsEl.appendChild(sec);
  });

  // Shading of the shadow intervals and event markers: a dashed line at
  // each of the vessel's events with a short label at the top, drawn under
  // the series. A label goes right of its line, or left of it at the right
  // edge, in the first of four rows where it overlaps no other label; with
  // no room it is left out (the hover still tells it). The boxes drawn are
  // kept on the result for the checks.
  function eventMarkers(result) {
    return {
      hooks: {
        drawAxes: [function (u) {
          var ctx = u.ctx, top = u.bbox.top, height = u.bbox.height, left = u.bbox.left, right = left + u.bbox.width;
          var pr = window.devicePixelRatio || 1;
          ctx.save();
          ctx.fillStyle = "rgba(60, 60, 110, 0.13)";
          (data.pictures.shadow || []).forEach(function (iv) {
            var a = Math.max(u.scales.x.min, iv[0]), b = Math.min(u.scales.x.max, iv[1]);
            if (!(b > a)) return;
            var xa = u.valToPos(a, "x", true), xb = u.valToPos(b, "x", true);
            ctx.fillRect(xa, top, Math.max(1, xb - xa), height);
          });
          ctx.lineWidth = 1;
          ctx.font = Math.round(10 * pr) + "px system-ui, sans-serif";
          ctx.textBaseline = "top";
          ctx.textAlign = "left";  // uPlot leaves its axes' alignment behind
          var rows = [[], [], [], []], boxes = [];
          data.events.forEach(function (ev) {
            if (ev[0] < u.scales.x.min || ev[0] > u.scales.x.max) return;
            var x = Math.round(u.valToPos(ev[0], "x", true)) + 0.5;
            ctx.strokeStyle = "rgba(120, 120, 120, 0.45)";
            ctx.setLineDash([4, 4]);
            ctx.beginPath();
            ctx.moveTo(x, top);
            ctx.lineTo(x, top + height);
            ctx.stroke();
            if (!ev[2]) return;
            var w = ctx.measureText(ev[2]).width, gap = 2 * pr, rowH = 12 * pr;
            var x0 = x + gap;
            if (x0 + w > right - gap) x0 = x - gap - w;
            if (x0 < left + gap) return;
            for (var row = 0; row < rows.length; row++) {
              var clash = rows[row].some(function (r) { return x0 < r[1] + 3 * pr && x0 + w + 3 * pr > r[0]; });
              if (!clash) break;
            }
            if (row === rows.length) return;
            rows[row].push([x0, x0 + w]);
            ctx.fillStyle = "rgba(70, 70, 70, 0.9)";
            var y0 = top + gap + row * rowH;
            ctx.fillText(ev[2], x0, y0);
            boxes.push([x0 / pr, y0 / pr, (x0 + w) / pr, (y0 + 10 * pr) / pr]);
          });
          ctx.restore();
          result.labels = boxes;
          result.area = [left / pr, top / pr, right / pr, (top + height) / pr];
        }]
      }
    };
  }

  // The rows of a plot as CSV: time, then each series, as the page has them.
  function csvOf(p) {
    function field(s) { return /[",\n]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s; }
    var lines = [["time_s"].concat(p.series.map(function (s) { return field(s.label); })).join(",")];
    for (var i = 0; i < data.time.length; i++) {
      var row = [String(data.time[i])];
      p.series.forEach(function (s) { var v = s.values[i]; row.push(v === null || v === undefined ? "" : String(v)); });
      lines.push(row.join(","));
    }
    return lines.join("\n") + "\n";
  }

  // A "download CSV" link whose file is made from the page's own data when clicked.
  function downloadLink(name, make) {
    var a = el("a", "download", "download CSV");
    a.href = "#";
    a.download = name;
    a.addEventListener("click", function () {
      a.href = URL.createObjectURL(new Blob([make()], { type: "text/csv" }));
    });
    return a;
  }

  // Whether a chart's series strokes show on its canvas: pixels near each
  // series colour are counted inside the plotting area.
  function strokePixels(u, colours) {
    var ctx = u.ctx, b = u.bbox;
    if (b.width < 1 || b.height < 1) return 0;
    var img = ctx.getImageData(b.left, b.top, b.width, b.height).data, n = 0;
    for (var i = 0; i < img.length; i += 4) {
      if (img[i + 3] < 128) continue;
      for (var c = 0; c < colours.length; c++) {
        var k = colours[c];
        if (Math.abs(img[i] - k[0]) + Math.abs(img[i + 1] - k[1]) + Math.abs(img[i + 2] - k[2]) < 60) { n++; break; }
      }
    }
    return n;
  }

  // Y ranges with a margin, so that a line held at one value (a rate of zero,
  // a full tank) is drawn inside the plot instead of on its edge.
  function padRange(u, min, max) {
    if (min === null || max === null) return [0, 1];
    if (min === max) {
      var d = min === 0 ? 1 : Math.abs(min) * 0.1;
      return [min - d, max + d];
    }
    return uPlot.rangeNum(min, max, 0.1, true);
  }

  // Two axes of one plot share their zero: each range reaches as far below
  // zero, in proportion, as the one that reaches furthest.
  function sharedZeroRanges(p) {
    var r = {};
    p.axes.forEach(function (a) {
      var lo = 0, hi = 0;
      p.series.forEach(function (s) {
        if (s.scale !== a.scale) return;
        s.values.forEach(function (v) { if (v !== null && isFinite(v)) { lo = Math.min(lo, v); hi = Math.max(hi, v); } });
      });
      if (hi === 0 && lo === 0) hi = 1;
      hi += (hi - lo) * 0.05;
      if (lo < 0) lo -= (hi - lo) * 0.05;
      r[a.scale] = [lo, hi];
    });
    var below = 0;
    Object.keys(r).forEach(function (k) { below = Math.max(below, -r[k][0] / r[k][1]); });
    Object.keys(r).forEach(function (k) { r[k][0] = -below * r[k][1]; });
    return r;
  }

  // Time ticks on whole seconds, minutes and hours.
  var timeSteps = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400,
                   172800, 432000, 864000];

  // --- pictures (SVG) ----------------------------------------------------
  var svgNS = "http://www.w3.org/2000/svg";
  function svg(tag, attrs, parent) {
    var e = document.createElementNS(svgNS, tag);
    Object.keys(attrs || {}).forEach(function (k) { e.setAttribute(k, attrs[k]); });
    if (parent) parent.appendChild(e);
    return e;
  }
  // Text placed at the first of a list of spots where it overlaps no text
  // placed before (boxes: [x0, y0, x1, y1] of those); left out when none is free.
  function placeText(parent, boxes, text, spots, attrs) {
    var t = svg("text", attrs, parent);
    t.textContent = text;
    for (var i = 0; i < spots.length; i++) {
      t.setAttribute("x", spots[i][0]);
      t.setAttribute("y", spots[i][1]);
      t.setAttribute("text-anchor", spots[i][2] || "start");
      var b = t.getBBox(), box = [b.x - 2, b.y - 1, b.x + b.width + 2, b.y + b.height + 1];
      var clash = boxes.some(function (o) { return box[0] < o[2] && box[2] > o[0] && box[1] < o[3] && box[3] > o[1]; });
      if (!clash) { boxes.push(box); return t; }
    }
    parent.removeChild(t);
    return null;
  }
  var picturesEl = document.getElementById("pictures");
  var pictures = { drawn: 0, wanted: 0 };
  var km = function (m) { return (m / 1000).toFixed(1) + " km"; };

  // The orbit plane view: each orbit between burns as its conic, the path
  // flown with the burns on it, the body to scale, the apsides marked.
  function orbitView(o) {
    if (!o.orbits || !o.orbits.length || !isFinite(o.radius)) return;
    pictures.wanted++;
    var fig = el("figure", "picture");
    fig.id = "picture-orbit";
    fig.appendChild(el("figcaption", "", "Orbit plane view (seen from the north of the first orbit; " +
                                         o.body + " to scale)"));
    picturesEl.appendChild(fig);
    var W = 760, H = 560, R = o.radius;
    // The extent: every closed orbit whole, an open one as far as the path went.
    var ext = R * 1.2;
    o.orbits.forEach(function (c) { if (c.e < 1) ext = Math.max(ext, c.p / (1 - c.e)); });
    for (var i = 0; i < o.x.length; i++) ext = Math.max(ext, Math.abs(o.x[i]) * 1.05, Math.abs(o.y[i]) * 1.05);
    // Centred on the closed orbits' middle, so an eccentric ellipse fills the view.
    var minX = -R, maxX = R, minY = -R, maxY = R;
    function grow(x, y) { minX = Math.min(minX, x); maxX = Math.max(maxX, x); minY = Math.min(minY, y); maxY = Math.max(maxY, y); }
    var curves = o.orbits.map(function (c) {
      var pts = [], n = 720, lim = c.e < 1 ? Math.PI : Math.acos(-1 / c.e) * 0.999;
      for (var k = 0; k <= n; k++) {
        var nu = -lim + 2 * lim * k / n, r = c.p / (1 + c.e * Math.cos(nu));
        if (!(r > 0) || r > ext * 1.5) continue;
        var x = r * Math.cos(nu + c.omega), y = r * Math.sin(nu + c.omega);
        pts.push([x, y, r]);
        if (c.e < 1 || r < ext) grow(x, y);
      }
      return pts;
    });
    for (i = 0; i < o.x.length; i++) grow(o.x[i], o.y[i]);
    var span = Math.max(maxX - minX, (maxY - minY) * W / H) * 1.08;
    var scale = W / span, cx = W / 2 - scale * (minX + maxX) / 2, cy = H / 2 + scale * (minY + maxY) / 2;
    function X(x) { return cx + scale * x; }
    function Y(y) { return cy - scale * y; }
    var root = svg("svg", { width: W, height: H, viewBox: "0 0 " + W + " " + H, "class": "orbit-view" }, fig);
    svg("rect", { x: 0, y: 0, width: W, height: H, fill: "#fbfbfd" }, root);
    svg("circle", { cx: X(0), cy: Y(0), r: scale * R, fill: "#cfe0f0", stroke: "#7895b2", "class": "body" }, root);
    var boxes = [];
    placeText(root, boxes, o.body, [[X(0), Y(0) + 4, "middle"]], { "font-size": 12, fill: "#345" });
    var colours = ["#7f7f7f", "#1f77b4", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b"];
    var legend = el("ul", "picture-legend");
    o.orbits.forEach(function (c, j) {
      var colour = colours[j % colours.length], pts = curves[j];
      if (pts.length < 2) return;
      var d = pts.map(function (q, k) { return (k ? "L" : "M") + X(q[0]).toFixed(1) + " " + Y(q[1]).toFixed(1); }).join("");
      if (c.e < 1) d += "Z";
      // The drawn curve's nearest and farthest points, read back as altitudes.
      var rMin = Infinity, rMax = 0;
      pts.forEach(function (q) {
        var dx = X(q[0]) - X(0), dy = Y(q[1]) - Y(0), rr = Math.sqrt(dx * dx + dy * dy) / scale;
        rMin = Math.min(rMin, rr); rMax = Math.max(rMax, rr);
      });
      var path = svg("path", { d: d, fill: "none", stroke: colour, "stroke-width": 1.5,
                               "stroke-dasharray": j === 0 && o.orbits.length > 1 ? "6 4" : "none", "class": "orbit" }, root);
      path.dataset.peKm = ((rMin - R) / 1000).toFixed(2);
      path.dataset.apKm = c.e < 1 ? ((rMax - R) / 1000).toFixed(2) : "";
      path.dataset.label = c.label;
      var li = el("li");
      var sw = el("span", "swatch");
      sw.style.background = colour;
      li.appendChild(sw);
      li.appendChild(document.createTextNode(c.label + " (" + (c.time !== null ? clock(c.time) : "") + "): " + c.text));
      legend.appendChild(li);
      // Apsides: a circle has none worth marking.
      if (c.e > 0.002) {
        var apsides = [[0, "Pe " + km(c.pe)]];
        if (c.e < 1) apsides.push([Math.PI, "Ap " + km(c.ap)]);
        apsides.forEach(function (a) {
          var r = c.p / (1 + c.e * Math.cos(a[0])), x = X(r * Math.cos(a[0] + c.omega)), y = Y(r * Math.sin(a[0] + c.omega));
          svg("circle", { cx: x, cy: y, r: 3.5, fill: colour, "class": "apsis" }, root);
          placeText(root, boxes, a[1], [[x + 6, y - 6], [x + 6, y + 14], [x - 6, y - 6, "end"], [x - 6, y + 14, "end"],
                                         [x + 6, y + 28], [x - 6, y + 28, "end"], [x + 6, y - 20], [x - 6, y - 20, "end"]],
                    { "font-size": 12, fill: colour });
        });
      }
    });
    // The path flown, the burns on it in red.
    function polyline(from, to, attrs) {
      var d = "";
      for (var k = 0; k < o.x.length; k++) {
        if (o.time[k] < from || o.time[k] > to) continue;
        d += (d ? "L" : "M") + X(o.x[k]).toFixed(1) + " " + Y(o.y[k]).toFixed(1);
      }
      if (d) { attrs.d = d; svg("path", attrs, root); }
    }
    polyline(-Infinity, Infinity, { fill: "none", stroke: "#222", "stroke-width": 0.8, "stroke-opacity": 0.5, "class": "path" });
    o.burns.forEach(function (b, j) {
      polyline(b[0], b[1], { fill: "none", stroke: "#d62728", "stroke-width": 4, "stroke-linecap": "round", "class": "burn-arc" });
      var k = o.time.findIndex(function (t) { return t >= b[0]; });
      if (k >= 0) {
        var x = X(o.x[k]), y = Y(o.y[k]);
        placeText(root, boxes, "burn " + (j + 1), [[x + 8, y + 16], [x - 8, y + 16, "end"], [x + 8, y - 10], [x - 8, y - 10, "end"],
                                                   [x + 8, y + 30], [x - 8, y + 30, "end"]],
                  { "font-size": 12, fill: "#d62728", "font-weight": "bold" });
      }
    });
    if (o.x.length) svg("circle", { cx: X(o.x[0]), cy: Y(o.y[0]), r: 3, fill: "#222" }, root);
    var bar = Math.pow(10, Math.floor(Math.log10(span / 5)));
    svg("line", { x1: 12, y1: H - 14, x2: 12 + bar * scale, y2: H - 14, stroke: "#333", "stroke-width": 2 }, root);
    placeText(root, boxes, (bar / 1000) + " km", [[12, H - 20]], { "font-size": 11, fill: "#333" });
    fig.appendChild(legend);
    var li = el("li");
    li.appendChild(document.createTextNode("red: the burns on the path flown (grey); the dot: the first row"));
    legend.appendChild(li);
    fig.dataset.labels = JSON.stringify(boxes.map(function (b) { return b.map(function (x) { return +x.toFixed(1); }); }));
    fig.appendChild(downloadLink("orbit-path.csv", function () {
      var lines = ["time_s,x_m,y_m"];
      for (var k = 0; k < o.x.length; k++) lines.push(o.time[k] + "," + o.x[k] + "," + o.y[k]);
      return lines.join("\n") + "\n";
    }));
    pictures.drawn++;
  }

  // The ground track on the Natural Earth land outlines installed with the report.
  function groundTrack(g) {
    if (!g.lat || !g.lat.some(function (v) { return v !== null; })) return;
    pictures.wanted++;
    var fig = el("figure", "picture");
    fig.id = "picture-ground";
    fig.appendChild(el("figcaption", "", "Ground track (the Earth turning at its sidereal rate; land: Natural Earth 1:110m)"));
    picturesEl.appendChild(fig);
    var W = 760, H = 400;
    var land = JSON.parse(document.getElementById("land-data").textContent);
    var projection = d3.geoEquirectangular().fitExtent([[4, 4], [W - 4, H - 4]], { type: "Sphere" });
    var path = d3.geoPath(projection);
    var root = svg("svg", { width: W, height: H, viewBox: "0 0 " + W + " " + H, "class": "ground-track" }, fig);
    svg("path", { d: path({ type: "Sphere" }), fill: "#eef4fa", stroke: "#9ab" }, root);
    svg("path", { d: path(d3.geoGraticule10()), fill: "none", stroke: "#d5dde5", "stroke-width": 0.6 }, root);
    svg("path", { d: path(topojson.feature(land, land.objects.land)), fill: "#dfe6d3", stroke: "#8a9a78", "stroke-width": 0.6, "class": "land" }, root);
    function line(from, to) {
      var parts = [], cur = [];
      for (var k = 0; k < g.time.length; k++) {
        var ok = g.lat[k] !== null && g.time[k] >= from && g.time[k] <= to;
        if (ok) cur.push([g.lon[k], g.lat[k]]);
        else if (cur.length) { parts.push(cur); cur = []; }
      }
      if (cur.length) parts.push(cur);
      return { type: "MultiLineString", coordinates: parts.filter(function (q) { return q.length > 1; }) };
    }
    var track = svg("path", { d: path(line(-Infinity, Infinity)) || "", fill: "none", stroke: "#1f77b4", "stroke-width": 1.5, "class": "track" }, root);
    track.dataset.points = String(g.lat.filter(function (v) { return v !== null; }).length);
    (data.pictures.orbit.burns || []).forEach(function (b) {
      svg("path", { d: path(line(b[0], b[1])) || "", fill: "none", stroke: "#d62728", "stroke-width": 4, "class": "burn-arc" }, root);
    });
    var k0 = g.lat.findIndex(function (v) { return v !== null; });
    if (k0 >= 0) {
      var p0 = projection([g.lon[k0], g.lat[k0]]);
      svg("circle", { cx: p0[0], cy: p0[1], r: 4, fill: "#222" }, root);
    }
    var legend = el("ul", "picture-legend");
    legend.appendChild(el("li", "", "blue: the track; red: the burns; the dot: the first row"));
    fig.appendChild(legend);
    fig.appendChild(downloadLink("ground-track.csv", function () {
      var lines = ["time_s,lat_deg,lon_deg"];
      for (var k = 0; k < g.time.length; k++) if (g.lat[k] !== null) lines.push(g.time[k] + "," + g.lat[k] + "," + g.lon[k]);
      return lines.join("\n") + "\n";
    }));
    pictures.drawn++;
  }
  [function () { orbitView(data.pictures.orbit); }, function () { groundTrack(data.pictures.ground); }].forEach(function (f) {
    try { f(); } catch (e) { window.reportErrors.push(String(e && e.message || e)); }
  });
  if (!data.pictures.shadowKnown) {
    picturesEl.appendChild(el("p", "note", "No shadow shading: the telemetry has no Sun direction (hostsim run --telemetry-pointing)."));
  }

  var plotsEl = document.getElementById("plots");
  var results = [];
  var width = Math.max(480, Math.min(760, Math.floor((document.documentElement.clientWidth - 120) / 2)));
  data.plots.forEach(function (p) {
    var box = el("figure", "plot");
    box.id = "plot-" + p.id;
    box.appendChild(el("figcaption", "", p.title));
    plotsEl.appendChild(box);
    var hover = el("div", "hover-events", "");
    var result = { id: p.id, drawn: false, pixels: 0, ticks: {}, labels: [], area: [] };
    results.push(result);
    try {
      var series = [{ label: "time", value: function (u, v) { return clock(v); } }];
      var colours = [];
      p.series.forEach(function (s, i) {
        // The compared flight's line: its first flight's colour, dashed.
        var colour = palette[(s.like !== undefined ? s.like : i) % palette.length];
        colours.push(rgb(colour));
        series.push({ label: s.label, scale: s.scale, stroke: colour, width: 1.5, spanGaps: false,
                      dash: s.like !== undefined ? [6, 4] : undefined,
                      value: function (u, v) {
                        if (v === null || v === undefined) return "";
                        var text = String(+v.toPrecision(6));
                        if (s.hoverDivisor) text += " (" + (+(v / s.hoverDivisor).toPrecision(6)) + s.hoverText + ")";
                        return text;
                      } });
      });
      var shared = p.axes.length > 1 ? sharedZeroRanges(p) : null;
      var scales = { x: { time: false } };
      function record(axisIdx, labels) { result.ticks[axisIdx] = labels; return labels; }
      var axes = [{ label: "mission time (h:mm:ss)", incrs: timeSteps,
                    values: function (u, vals) { return record(0, vals.map(clock)); } }];
      p.axes.forEach(function (a, i) {
        if (a.log) {
          scales[a.scale] = { distr: 3, log: 10 };
        } else if (shared) {
          scales[a.scale] = { auto: false, range: shared[a.scale] };
        } else {
          scales[a.scale] = { auto: true, range: padRange };
        }
        axes.push({ scale: a.scale, label: a.label, side: i === 0 ? 3 : 1, grid: { show: i === 0 }, size: 80,
                    values: function (u, splits, axisIdx, space, incr) {
                      return record(axisIdx, a.log ? logTicks(splits) : ticks(splits, incr));
                    } });
      });
      var columns = [data.time].concat(p.series.map(function (s) { return s.values; }));
      var opts = {
        width: width, height: 280, series: series, scales: scales, axes: axes,
        cursor: { sync: { key: "flight" } },
        plugins: [eventMarkers(result)],
        hooks: {
          draw: [function (u) {
            result.drawn = true;
            result.pixels = strokePixels(u, colours);
          }],
          // The events under the cursor, in words.
          setCursor: [function (u) {
            var left = u.cursor.left, near = [];
            if (left !== undefined && left >= 0) {
              data.events.forEach(function (ev) {
                if (ev[0] < u.scales.x.min || ev[0] > u.scales.x.max) return;
                if (Math.abs(u.valToPos(ev[0], "x") - left) <= 4) near.push(clock(ev[0]) + " " + ev[1]);
              });
            }
            hover.textContent = near.join("; ");
          }]
        }
      };
      new uPlot(opts, columns, box);
    } catch (e) {
      window.reportErrors.push(String(e && e.message || e));
    }
    box.appendChild(hover);
    var foot = el("div", "plot-foot");
    if (data.pictures.shadow && data.pictures.shadow.length) foot.appendChild(el("span", "shade-key", "shaded: in the shadow"));
    foot.appendChild(downloadLink(p.id + ".csv", function () { return csvOf(p); }));
    box.appendChild(foot);
  });

  // The event lists: the vessel's own first, the pilot's keys and commands
  // and the rest of the log folded away.
  function eventRows(list) {
    var t = el("table", "events");
    list.forEach(function (ev) {
      var tr = el("tr");
      tr.appendChild(el("td", "time", clock(ev[0])));
      tr.appendChild(el("td", "", ev[1] + (ev[3] > 1 ? "  (\u00d7" + ev[3] + ")" : "")));
      t.appendChild(tr);
    });
    return t;
  }
  var eventsEl = document.getElementById("events");
  var h = el("h2", "", "Events (" + data.events.length + ")");
  h.id = "vessel-events";
  eventsEl.appendChild(h);
  eventsEl.appendChild(eventRows(data.events));
  if (data.euler.length) {
    var de = el("details", "events");
    de.id = "euler-table";
    de.appendChild(el("summary", "", "Euler angles at the events (\u03b1, \u03b2, \u03b3 of the attitude, as the telemetry holds them)"));
    de.appendChild(table(data.euler, "burn"));
    eventsEl.appendChild(de);
  }
  [["commands", "Keystrokes and commands", data.commands], ["log", "Other log lines (repeats folded)", data.log]]
    .forEach(function (x) {
      var d = el("details", "events");
      d.id = "events-" + x[0];
      d.appendChild(el("summary", "", x[1] + " (" + x[2].length + ")"));
      d.appendChild(eventRows(x[2]));
      eventsEl.appendChild(d);
    });

  // Status, once the charts have had a frame to draw in.
  function report() {
    var drawn = results.filter(function (r) { return r.drawn && r.pixels > 20; }).length;
    var errors = window.reportErrors.length;
    var ok = drawn === results.length && results.length > 0 && errors === 0 && pictures.drawn === pictures.wanted;
    statusEl.dataset.pictures = String(pictures.drawn);
    statusEl.dataset.plots = String(results.length);
    statusEl.dataset.drawn = String(drawn);
    statusEl.dataset.errors = String(errors);
    statusEl.dataset.state = ok ? "done" : "failed";
    statusEl.textContent = ok ? "" : "Some plots could not be drawn (" + drawn + " of " + results.length + ")" +
      (errors ? ": " + window.reportErrors.join("; ") : "");
    results.forEach(function (r) {
      var fig = document.getElementById("plot-" + r.id);
      if (!fig) return;
      fig.dataset.pixels = String(r.pixels);
      fig.dataset.ticks = JSON.stringify(r.ticks);
      fig.dataset.labels = JSON.stringify(r.labels.map(function (b) { return b.map(function (x) { return +x.toFixed(1); }); }));
      fig.dataset.area = JSON.stringify(r.area.map(function (x) { return +x.toFixed(1); }));
    });
  }
  if (window.requestAnimationFrame) window.requestAnimationFrame(function () { setTimeout(report, 0); });
  setTimeout(report, 50);
})();
