// The flight report's page: builds one uPlot chart per plot of the embedded
// data, marks the events on each, and writes what it managed into
// #report-status (data-state "done" or "failed", with the plots drawn and the
// script errors), so that a headless browser can check the page.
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

  // Tick labels with enough digits for small rates and no exponent for large masses.
  function tick(v) {
    if (v === null || v === undefined) return "";
    if (v === 0) return "0";
    var a = Math.abs(v);
    if (a >= 1e6 || a < 1e-4) return v.toExponential(2);
    return String(+v.toPrecision(4));
  }

  function rgb(hex) {
    return [parseInt(hex.substr(1, 2), 16), parseInt(hex.substr(3, 2), 16), parseInt(hex.substr(5, 2), 16)];
  }

  // Summary table.
  var summary = document.getElementById("summary");
  var table = el("table", "summary");
  data.summary.forEach(function (row) {
    var tr = el("tr");
    tr.appendChild(el("th", "", row[0]));
    tr.appendChild(el("td", "", row[1]));
    table.appendChild(tr);
  });
  summary.appendChild(table);

  // Event markers: a thin line at each event's time, drawn under the series.
  function eventMarkers() {
    return {
      hooks: {
        drawAxes: [function (u) {
          var ctx = u.ctx, top = u.bbox.top, height = u.bbox.height;
          ctx.save();
          ctx.strokeStyle = "rgba(120, 120, 120, 0.35)";
          ctx.lineWidth = 1;
          ctx.setLineDash([4, 4]);
          data.events.forEach(function (ev) {
            if (ev[0] < u.scales.x.min || ev[0] > u.scales.x.max) return;
            var x = Math.round(u.valToPos(ev[0], "x", true)) + 0.5;
            ctx.beginPath();
            ctx.moveTo(x, top);
            ctx.lineTo(x, top + height);
            ctx.stroke();
          });
          ctx.restore();
        }]
      }
    };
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

  // Time ticks on whole seconds, minutes and hours.
  var timeSteps = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400,
                   172800, 432000, 864000];

  var plotsEl = document.getElementById("plots");
  var results = [];
  var width = Math.max(480, Math.min(760, Math.floor((document.documentElement.clientWidth - 120) / 2)));
  data.plots.forEach(function (p) {
    var box = el("figure", "plot");
    box.id = "plot-" + p.id;
    box.appendChild(el("figcaption", "", p.title));
    plotsEl.appendChild(box);
    var result = { id: p.id, drawn: false, pixels: 0 };
    results.push(result);
    try {
      var series = [{ label: "time", value: function (u, v) { return clock(v); } }];
      var colours = [];
      p.series.forEach(function (s, i) {
        var colour = palette[i % palette.length];
        colours.push(rgb(colour));
        series.push({ label: s.label, scale: s.scale, stroke: colour, width: 1.5, spanGaps: false,
                      value: function (u, v) { return v === null || v === undefined ? "-" : +v.toPrecision(6); } });
      });
      var scales = { x: { time: false } };
      var axes = [{ label: "mission time (h:mm:ss)", incrs: timeSteps, values: function (u, vals) { return vals.map(clock); } }];
      p.axes.forEach(function (a, i) {
        scales[a.scale] = { auto: true, range: padRange };
        axes.push({ scale: a.scale, label: a.label, side: i === 0 ? 3 : 1, grid: { show: i === 0 }, size: 70,
                    values: function (u, vals) { return vals.map(tick); } });
      });
      var columns = [data.time].concat(p.series.map(function (s) { return s.values; }));
      var opts = {
        width: width, height: 280, series: series, scales: scales, axes: axes,
        cursor: { sync: { key: "flight" } },
        plugins: [eventMarkers()],
        hooks: {
          draw: [function (u) {
            result.drawn = true;
            result.pixels = strokePixels(u, colours);
          }]
        }
      };
      new uPlot(opts, columns, box);
    } catch (e) {
      window.reportErrors.push(String(e && e.message || e));
    }
  });

  // Events table.
  var eventsEl = document.getElementById("events");
  eventsEl.appendChild(el("h2", "", "Events (" + data.events.length + ")"));
  var list = el("table", "events");
  data.events.forEach(function (ev) {
    var tr = el("tr");
    tr.appendChild(el("td", "time", clock(ev[0])));
    tr.appendChild(el("td", "", ev[1]));
    list.appendChild(tr);
  });
  eventsEl.appendChild(list);

  // Status, once the charts have had a frame to draw in.
  function report() {
    var drawn = results.filter(function (r) { return r.drawn && r.pixels > 20; }).length;
    var errors = window.reportErrors.length;
    statusEl.dataset.plots = String(results.length);
    statusEl.dataset.drawn = String(drawn);
    statusEl.dataset.errors = String(errors);
    statusEl.dataset.state = drawn === results.length && results.length > 0 && errors === 0 ? "done" : "failed";
    statusEl.textContent = drawn + " of " + results.length + " plots drawn, " +
      (errors ? errors + " script errors: " + window.reportErrors.join("; ") : "no script errors");
    results.forEach(function (r) {
      var fig = document.getElementById("plot-" + r.id);
      if (fig) fig.dataset.pixels = String(r.pixels);
    });
  }
  if (window.requestAnimationFrame) window.requestAnimationFrame(function () { setTimeout(report, 0); });
  setTimeout(report, 50);
})();
