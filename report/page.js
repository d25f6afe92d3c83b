// The flight report's page: the summary, a section per burn, one uPlot chart
// per plot of the embedded data with the vessel's events marked and labelled
// on each, and the event lists. What it managed is kept on #report-status
// (data-state "done" or "failed", the plots drawn, the script errors) and on
// each figure (data-pixels, data-ticks: the tick labels drawn per axis), so
// that a headless browser can check the page; the page says something only
// when a plot failed.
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
  var burnsEl = document.getElementById("burns");
  data.burns.forEach(function (b, i) {
    var sec = el("section", "burn");
    sec.id = "burn-" + (i + 1);
    sec.appendChild(el("h2", "", b.title));
    sec.appendChild(el("p", "note", b.note));
    sec.appendChild(table(b.rows, "burn"));
    burnsEl.appendChild(sec);
  });

  // Event markers: a dashed line at each of the vessel's events with a short
  // label at the top (staggered where they crowd), drawn under the series.
  function eventMarkers() {
    return {
      hooks: {
        drawAxes: [function (u) {
          var ctx = u.ctx, top = u.bbox.top, height = u.bbox.height, pr = window.devicePixelRatio || 1;
          ctx.save();
          ctx.lineWidth = 1;
          ctx.font = Math.round(10 * pr) + "px system-ui, sans-serif";
          ctx.textBaseline = "top";
          var lastX = [-1e9, -1e9, -1e9, -1e9];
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
            var w = ctx.measureText(ev[2]).width;
            for (var row = 0; row < lastX.length; row++) {
              if (x >= lastX[row] + 4 * pr) break;
            }
            if (row === lastX.length) return;  // no room: the hover still tells it
            ctx.fillStyle = "rgba(70, 70, 70, 0.9)";
            ctx.fillText(ev[2], x + 2 * pr, top + 2 * pr + row * 12 * pr);
            lastX[row] = x + 2 * pr + w;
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

  var plotsEl = document.getElementById("plots");
  var results = [];
  var width = Math.max(480, Math.min(760, Math.floor((document.documentElement.clientWidth - 120) / 2)));
  data.plots.forEach(function (p) {
    var box = el("figure", "plot");
    box.id = "plot-" + p.id;
    box.appendChild(el("figcaption", "", p.title));
    plotsEl.appendChild(box);
    var hover = el("div", "hover-events", "");
    var result = { id: p.id, drawn: false, pixels: 0, ticks: {} };
    results.push(result);
    try {
      var series = [{ label: "time", value: function (u, v) { return clock(v); } }];
      var colours = [];
      p.series.forEach(function (s, i) {
        var colour = palette[i % palette.length];
        colours.push(rgb(colour));
        series.push({ label: s.label, scale: s.scale, stroke: colour, width: 1.5, spanGaps: false,
                      value: function (u, v) {
                        if (v === null || v === undefined) return "-";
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
        plugins: [eventMarkers()],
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
    var ok = drawn === results.length && results.length > 0 && errors === 0;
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
    });
  }
  if (window.requestAnimationFrame) window.requestAnimationFrame(function () { setTimeout(report, 0); });
  setTimeout(report, 50);
})();
