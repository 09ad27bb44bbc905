// The fixed parts of the timeline page: its head with the style and the
// controls, the script that takes the data chunks written after it, and the
// page's end. @LOG@ stands for the log's name, already escaped for HTML.
#pragma once

namespace xohost {

// Holds a browser page that draws a log's messages as marks on one lane per thread, above a
// scrolling list of the matching messages. As the page loads, the script appends each data chunk
// to shared typed arrays. Once parsing ends, it takes what is left, reads the trace-meta element
// and builds lane order, call spans and filter choices. From then on a filter change rebuilds one
// mask and two index lists, which the canvas, the list and the error stepping all read. Selecting,
// zooming and panning only change the shared view and selection, then ask for a redraw in the next
// animation frame.
inline constexpr char kPageHead[] = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Trace timeline: @LOG@</title>
<style>
body { font: 13px/1.4 sans-serif; margin: 12px 16px 40px; color: #222; }
h1 { font-size: 18px; margin: 0 0 4px; }
#counts, #legend, #controls { margin: 4px 0; }
#legend span.key { display: inline-block; width: 10px; height: 10px; margin: 0 4px 0 12px; }
#controls label { margin-right: 10px; white-space: nowrap; }
#controls input[type=text] { width: 14em; }
#axis { display: block; margin-left: 260px; height: 24px; }
#lanes { position: relative; max-height: 55vh; overflow-y: auto; border: 1px solid #ccc; display: flex; }
#labels { flex: 0 0 260px; position: sticky; left: 0; z-index: 2; background: #fff; }
.lane-name { height: 20px; line-height: 20px; padding: 0 6px; font-family: monospace; font-size: 12px;
  white-space: nowrap; overflow: hidden; text-overflow: ellipsis; border-bottom: 1px dotted #ddd; }
.lane-name.hidden { color: #bbb; }
#plot { flex: 1 1 auto; position: relative; min-width: 0; }
#canvas { position: sticky; top: 0; display: block; cursor: grab; }
#list { position: relative; height: 28vh; overflow-y: auto; border: 1px solid #ccc; margin-top: 6px;
  font: 12px monospace; }
.message { position: absolute; left: 0; right: 0; height: 18px; line-height: 18px; padding-left: 14px;
  white-space: pre; overflow: hidden; text-overflow: ellipsis; cursor: pointer; }
.message::before { content: ""; position: absolute; left: 3px; top: 4px; width: 8px; height: 10px; }
.message.selected { background: #ffe9a8; }
.message .duration { color: #555; }
#detail { margin: 4px 0; padding: 6px; background: #fffbe6; border: 1px solid #ddd; font: 12px monospace;
  white-space: pre-wrap; max-height: 20vh; overflow: auto; }
#hover { position: fixed; left: 0; right: 0; bottom: 0; min-height: 1.4em; padding: 4px 8px;
  background: #222; color: #fff; font: 12px monospace; white-space: pre-wrap; z-index: 9; }
kbd { border: 1px solid #aaa; border-radius: 3px; padding: 0 3px; font-size: 11px; }
</style>
</head>
<body>
<h1>Trace timeline</h1>
<div id="source">@LOG@</div>
<div id="counts"></div>
<div id="legend"></div>
<div id="controls">
<label>level <select id="f-level"><option value="">all</option></select></label>
<label>component <select id="f-component"><option value="">all</option></select></label>
<label>process <select id="f-process"><option value="">all</option></select></label>
<label>thread <select id="f-thread"><option value="">all</option></select></label>
<label>socket <input id="f-socket" type="text" size="6" placeholder="Sock[N]"></label>
<label>search <input id="f-search" type="text" placeholder="text in the messages"></label>
<button id="prev-error" type="button" title="previous error (p)">&larr; error</button>
<button id="next-error" type="button" title="next error (n)">error &rarr;</button>
<button id="zoom-all" type="button" title="the whole log (0)">whole log</button>
<span id="matching"></span>
</div>
<div id="help"><kbd>n</kbd>/<kbd>p</kbd> next/previous error, wheel or <kbd>+</kbd>/<kbd>-</kbd> zoom,
drag or <kbd>&larr;</kbd>/<kbd>&rarr;</kbd> pan, <kbd>0</kbd> the whole log, <kbd>/</kbd> search;
click a mark or a message to select it.</div>
<canvas id="axis"></canvas>
<div id="lanes"><div id="labels"></div><div id="plot"><canvas id="canvas"></canvas></div></div>
<div id="list"><noscript>The timeline is drawn by the page's script.</noscript></div>
<div id="detail">Select a message to read it whole; a dump shows its bytes here.</div>
<div id="hover">Point at a mark to read its message.</div>
)PAGE";

// Data, after the script: script elements of class trace-chunk, each [lanes,
// times, labels, texts, [[index, rows]...], texts added to the table], a
// text or a row being its number in the table; then trace-meta: base time,
// lanes [process, thread, program], labels [module, level, component, rank,
// call, dump], the names of the ranks, counts. The script takes each chunk
// as soon as the browser has read it, into typed arrays, and drops it.
inline constexpr char kPageScript[] = R"PAGE(<script>
(function () {
  "use strict";
  var COLOURS = ["#c00", "#f60", "#06c", "#2a2", "#999", "#82c", "#a60", "#000"];
  var LANE_H = 20, ROW_H = 18, MARK_W = 3;
  // Per message: lane, time (ms from the first message), label, text (its
  // number in the table). A dump's rows: the dumps' messages in order, where
  // each one's rows start in rowText. Arrays grow by doubling as chunks come.
  var n = 0, capacity = 0, lane, time, label, text;
  var table = [], dumps = 0, dumpAt = new Int32Array(0), rowStart = new Int32Array(1), rowText = new Uint32Array(0);
  function grown(array, size, Type) {
    if (array.length >= size) return array;
    var bigger = new Type(Math.max(size, array.length * 2, 1024));
    bigger.set(array);
    return bigger;
  }
  function take(c) {
    var count = c[0].length, rowsGiven = c[4];
    if (n + count > capacity) {
      capacity = Math.max(n + count, capacity * 2, 8192);
      lane = grown(lane || new Uint16Array(0), capacity, Uint16Array);
      time = grown(time || new Float64Array(0), capacity, Float64Array);
      label = grown(label || new Uint16Array(0), capacity, Uint16Array);
      text = grown(text || new Uint32Array(0), capacity, Uint32Array);
    }
    for (var i = 0; i < count; i++) {
      lane[n + i] = c[0][i]; time[n + i] = c[1][i]; label[n + i] = c[2][i]; text[n + i] = c[3][i];
    }
    for (i = 0; i < c[5].length; i++) table.push(c[5][i]);
    for (i = 0; i < rowsGiven.length; i++) {
      var d = rowsGiven[i], from = rowStart[dumps];
      dumpAt = grown(dumpAt, dumps + 1, Int32Array);
      rowStart = grown(rowStart, dumps + 2, Int32Array);
      rowText = grown(rowText, from + d[1].length, Uint32Array);
      dumpAt[dumps] = n + d[0];
      rowText.set(d[1], from);
      rowStart[++dumps] = from + d[1].length;
    }
    n += count;
  }
  // Each chunk is taken once the parser has gone past its end (something
  // follows it), and removed: the parsed data is all the page keeps.
  var chunks = document.getElementsByClassName("trace-chunk");
  function takeChunks(all) {
    while (chunks.length && (all || chunks[0].nextSibling)) {
      var s = chunks[0];
      take(JSON.parse(s.textContent));
      s.parentNode.removeChild(s);
    }
  }
  var reading = new MutationObserver(function () { takeChunks(false); });
  reading.observe(document, { childList: true, subtree: true });
  document.addEventListener("DOMContentLoaded", function () {
    reading.disconnect();
    takeChunks(true);
    show(JSON.parse(document.getElementById("trace-meta").textContent));
  });

  function show(meta) {
    var labels = meta.labels, lanes = meta.lanes, RANKS = meta.ranks, OTHER = RANKS.length - 1;
    lane = lane || new Uint16Array(0); time = time || new Float64Array(0);
    label = label || new Uint16Array(0); text = text || new Uint32Array(0);
    var style = document.createElement("style");
    style.textContent = RANKS.map(function (name, r) {
      var c = "level-" + name.toLowerCase();
      return "." + c + "::before, .key." + c + " { background: " + COLOURS[Math.min(r, COLOURS.length - 1)] + "; }";
    }).join("\n");
    document.head.appendChild(style);
    // Each label's rank and kind, as typed arrays: the loops over every
    // message ask them.
    var labelRank = new Uint8Array(labels.length), labelCall = new Uint8Array(labels.length);
    var labelDump = new Uint8Array(labels.length);
    labels.forEach(function (l, k) {
      labelRank[k] = l[3] > OTHER ? OTHER : l[3];
      labelCall[k] = l[4];
      labelDump[k] = l[5];
    });
    function rankOf(i) { return labelRank[label[i]]; }
    function isCall(i) { return labelCall[label[i]] === 1; }
    function isDump(i) { return labelDump[label[i]] === 1; }
    function textOf(i) { return table[text[i]]; }
    function lowerIndex(array, value, count) {
      var lo = 0, hi = count === undefined ? array.length : count;
      while (lo < hi) { var mid = (lo + hi) >> 1; if (array[mid] < value) lo = mid + 1; else hi = mid; }
      return lo;
    }
    function rowsOf(i) {
      var k = lowerIndex(dumpAt, i, dumps);
      if (k >= dumps || dumpAt[k] !== i) return null;
      var out = [];
      for (var r = rowStart[k]; r < rowStart[k + 1]; r++) out.push(table[rowText[r]]);
      return out;
    }
    function labelText(i) { var l = labels[label[i]]; return l[2] ? l[1] + " " + l[2] : l[1]; }
    function pad(v, w) { v = String(v); while (v.length < w) v = "0" + v; return v; }
    function clock(ms, withDate) {
      var d = new Date(meta.base + ms);
      var t = pad(d.getUTCHours(), 2) + ":" + pad(d.getUTCMinutes(), 2) + ":" + pad(d.getUTCSeconds(), 2) +
        "." + pad(d.getUTCMilliseconds(), 3);
      return withDate ? d.getUTCFullYear() + "-" + pad(d.getUTCMonth() + 1, 2) + "-" + pad(d.getUTCDate(), 2) +
        " " + t : t;
    }
    function laneName(l) {
      var ln = lanes[l];
      return (ln[2] ? ln[2] + " [" + ln[0] + "]" : "process " + ln[0]) + " thread " + ln[1];
    }
    function lineOf(i) {
      var ln = lanes[lane[i]];
      return clock(time[i], true) + " [" + ln[0] + "/" + ln[1] + "] " + labels[label[i]][0] + " " +
        labelText(i) + ": " + textOf(i);
    }
    function duration(ms) { return ms >= 1000 ? (ms / 1000).toFixed(3) + " s" : ms + " ms"; }
    function make(tag, className, content) {
      var e = document.createElement(tag);
      if (className) e.className = className;
      if (content !== undefined) e.textContent = content;
      return e;
    }

    // Per lane: its messages in time order. A call's end is its thread's last
    // line before its next call: the calls in log order, each with its end.
    // Typed arrays throughout: a million messages make no garbage here.
    var laneStart = new Int32Array(lanes.length + 1), fill = new Int32Array(lanes.length);
    for (var i = 0; i < n; i++) laneStart[lane[i] + 1]++;
    for (var l = 0; l < lanes.length; l++) laneStart[l + 1] += laneStart[l];
    var order = new Int32Array(n), calls = 0;
    for (i = 0; i < n; i++) if (isCall(i)) calls++;
    var callAt = new Int32Array(calls), callEnd = new Float64Array(calls);
    var openCall = new Int32Array(lanes.length).fill(-1), maxCall = new Float64Array(lanes.length);
    var perRank = [], errorCount = 0;
    for (var r = 0; r < RANKS.length; r++) perRank.push(0);
    calls = 0;
    for (i = 0; i < n; i++) {
      l = lane[i];
      order[laneStart[l] + fill[l]++] = i;
      if (isCall(i)) {
        openCall[l] = calls;
        callAt[calls] = i;
        callEnd[calls++] = time[i];
      } else if (openCall[l] >= 0 && time[i] > callEnd[openCall[l]]) {
        callEnd[openCall[l]] = time[i];
      }
      r = rankOf(i);
      perRank[r]++;
      if (r <= 1) errorCount++;
    }
    function callEndOf(i) { return callEnd[lowerIndex(callAt, i)]; }
    // Each lane's calls apart too, in the same order, for drawing their spans.
    var laneItems = [], laneCalls = [], callOrder = new Int32Array(calls), placed = 0;
    for (l = 0; l < lanes.length; l++) {
      var items = order.subarray(laneStart[l], laneStart[l + 1]), sorted = true;
      for (var j = 1; j < items.length && sorted; j++) sorted = time[items[j - 1]] <= time[items[j]];
      // A lane's lines are nearly always in time order already; only one that
      // is not is sorted (by time, then log order).
      if (!sorted) items.sort(function (a, b) { return time[a] - time[b] || a - b; });
      laneItems.push(items);
      var from = placed;
      for (j = 0; j < items.length; j++) if (isCall(items[j])) callOrder[placed++] = items[j];
      laneCalls.push(callOrder.subarray(from, placed));
    }
    for (var k = 0; k < calls; k++) {
      var c = callAt[k], took = callEnd[k] - time[c];
      if (took > maxCall[lane[c]]) maxCall[lane[c]] = took;
    }
    var tMin = Infinity, tMax = -Infinity;
    for (i = 0; i < n; i++) { if (time[i] < tMin) tMin = time[i]; if (time[i] > tMax) tMax = time[i]; }
    if (n === 0) { tMin = 0; tMax = 1; }
    if (tMax - tMin < 10) tMax = tMin + 10;

    // Counts, legend, filter choices.
    var counts = meta.lines + " lines, " + meta.messages + " messages (" + meta.dumps + " dumps) on " +
      lanes.length + " threads, " + meta.malformed + " malformed lines skipped";
    if (meta.notDrawn) {
      counts += "; " + meta.notDrawn + " messages from " + meta.notDrawnFrom + " to " + meta.notDrawnTo +
        " are not drawn, only counted (the page holds " + n + " marks)";
    }
    document.getElementById("counts").textContent = counts;
    var legend = document.getElementById("legend");
    RANKS.forEach(function (name, r) {
      if (!perRank[r]) return;
      legend.appendChild(make("span", "key level-" + name.toLowerCase()));
      legend.appendChild(document.createTextNode(name + " " + perRank[r]));
    });
    function addOptions(select, values) {
      values.forEach(function (v) {
        var o = make("option", "", v[1]);
        o.value = v[0];
        select.appendChild(o);
      });
    }
    var fLevel = document.getElementById("f-level"), fComponent = document.getElementById("f-component");
    var fProcess = document.getElementById("f-process"), fThread = document.getElementById("f-thread");
    var fSocket = document.getElementById("f-socket"), fSearch = document.getElementById("f-search");
    addOptions(fLevel, RANKS.map(function (name, r) { return [String(r), name]; })
      .filter(function (v) { return perRank[+v[0]]; }));
    var components = {};
    labels.forEach(function (l) { l[2].split("|").forEach(function (c) { if (c) components[c] = 1; }); });
    addOptions(fComponent, Object.keys(components).sort().map(function (c) { return [c, c]; }));
    var processes = {};
    lanes.forEach(function (ln) { processes[ln[0]] = ln[2] ? ln[2] + " [" + ln[0] + "]" : String(ln[0]); });
    addOptions(fProcess, Object.keys(processes).map(function (p) { return [p, processes[p]]; }));
    addOptions(fThread, lanes.map(function (ln, l) { return [ln[0] + "/" + ln[1], laneName(l)]; }));

    // The filter: which messages match, as a mask and a list in log order.
    // A text is tested once however many messages share it.
    var mask = new Uint8Array(n), matchAll = new Int32Array(n), errorAll = new Int32Array(errorCount);
    var matching = matchAll.subarray(0, 0), errors = errorAll.subarray(0, 0);
    var searchHit = new Uint8Array(0), socketHit = new Uint8Array(0);
    function textTest(hits, i, test) {
      var t = text[i];
      if (!hits[t]) hits[t] = test(table[t]) ? 2 : 1;
      return hits[t] === 2;
    }
    function applyFilter() {
      var rank = fLevel.value === "" ? -1 : +fLevel.value, component = fComponent.value;
      var process = fProcess.value, thread = fThread.value;
      var socket = fSocket.value.replace(/^\s*Sock\[|\]\s*$/g, "").trim();
      var search = fSearch.value ? new RegExp(fSearch.value.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"), "i") : null;
      var laneOk = lanes.map(function (ln) {
        return (process === "" || String(ln[0]) === process) && (thread === "" || ln[0] + "/" + ln[1] === thread);
      });
      var labelOk = labels.map(function (l) {
        var r = l[3] > OTHER ? OTHER : l[3];
        return (rank < 0 || r === rank) && (component === "" || l[2].split("|").indexOf(component) >= 0);
      });
      var mark = socket === "" ? "" : "Sock[" + socket + "]";
      var hasSearch = function (t) { return search.test(t); }, hasMark = function (t) { return t.indexOf(mark) >= 0; };
      if (search) searchHit = new Uint8Array(table.length);
      if (mark) socketHit = new Uint8Array(table.length);
      // A dump belongs to the socket its thread's line before it names.
      var lastIn = new Int32Array(lanes.length).fill(-1);
      var found = 0, errs = 0;
      for (var i = 0; i < n; i++) {
        var l = lane[i], ok = laneOk[l] && labelOk[label[i]];
        if (ok && mark) {
          ok = textTest(socketHit, i, hasMark) || (isDump(i) && lastIn[l] >= 0 && textTest(socketHit, lastIn[l], hasMark));
        }
        lastIn[l] = i;
        if (ok && search) ok = textTest(searchHit, i, hasSearch);
        mask[i] = ok ? 1 : 0;
        if (ok) { matchAll[found++] = i; if (rankOf(i) <= 1) errorAll[errs++] = i; }
      }
      matching = matchAll.subarray(0, found);
      errors = errorAll.subarray(0, errs);
      document.getElementById("matching").textContent = matching.length + " of " + n + " messages match, " +
        errors.length + " of them errors";
      Array.prototype.forEach.call(labelBox.children, function (e, l) {
        e.className = "lane-name" + (laneOk[l] ? "" : " hidden");
      });
      document.body.setAttribute("data-matching", matching.length);
      renderList(true);
      draw();
    }

    // The lanes: labels in a column that never scrolls sideways, the marks on
    // a canvas that draws only what is in view.
    var labelBox = document.getElementById("labels"), lanesBox = document.getElementById("lanes");
    var plot = document.getElementById("plot"), canvas = document.getElementById("canvas");
    var axis = document.getElementById("axis");
    lanes.forEach(function (ln, l) {
      var e = make("div", "lane-name", laneName(l) + " (" + laneItems[l].length + ")");
      e.title = laneName(l);
      e.setAttribute("data-process", ln[0]);
      e.setAttribute("data-thread", ln[1]);
      labelBox.appendChild(e);
    });
    plot.style.height = Math.max(lanes.length, 1) * LANE_H + "px";
    var view = { start: tMin, end: tMax }, selected = -1, drawPending = false;
    function width() { return Math.max(plot.clientWidth, 100); }
    function xOf(t) { return (t - view.start) / (view.end - view.start) * width(); }
    function lowerBound(items, t) {
      var lo = 0, hi = items.length;
      while (lo < hi) { var mid = (lo + hi) >> 1; if (time[items[mid]] < t) lo = mid + 1; else hi = mid; }
      return lo;
    }
    function draw() {
      if (drawPending) return;
      drawPending = true;
      requestAnimationFrame(drawNow);
    }
    function drawNow() {
      drawPending = false;
      var w = width(), h = Math.min(lanesBox.clientHeight || LANE_H, Math.max(lanes.length, 1) * LANE_H);
      var ratio = window.devicePixelRatio || 1;
      if (canvas.width !== w * ratio || canvas.height !== h * ratio) {
        canvas.width = w * ratio; canvas.height = h * ratio;
        canvas.style.width = w + "px"; canvas.style.height = h + "px";
      }
      var ctx = canvas.getContext("2d");
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.clearRect(0, 0, w, h);
      var top = lanesBox.scrollTop, first = Math.floor(top / LANE_H);
      var last = Math.min(lanes.length - 1, Math.floor((top + h) / LANE_H));
      var span = view.end - view.start, marks = 0, drawnLanes = [], start = view.start, scale = w / span;
      for (var l = first; l <= last; l++) {
        var y = l * LANE_H - top, items = laneItems[l], laneMarks = 0;
        ctx.fillStyle = l % 2 ? "#fafafa" : "#fff";
        ctx.fillRect(0, y, w, LANE_H);
        // Calls as spans under the marks, from a call's line to its end.
        var spans = laneCalls[l];
        for (var j = lowerBound(spans, view.start - maxCall[l]); j < spans.length && time[spans[j]] <= view.end; j++) {
          var i = spans[j];
          if (!mask[i]) continue;
          var end = callEndOf(i);
          if (end < view.start) continue;
          var x1 = Math.max(0, (time[i] - start) * scale), x2 = Math.min(w, (end - start) * scale);
          ctx.fillStyle = "rgba(34,170,34,0.45)";
          ctx.fillRect(x1, y + 15, Math.max(1, x2 - x1), 4);
        }
        // Marks, one per pixel column: the most serious level in it wins.
        var px = -1, best = OTHER + 1;
        var flush = function () {
          if (px < 0) return;
          ctx.fillStyle = COLOURS[Math.min(best, COLOURS.length - 1)];
          ctx.fillRect(px - 1, y + 2, MARK_W, 12);
          laneMarks++;
        };
        for (j = lowerBound(items, view.start); j < items.length && time[items[j]] <= view.end; j++) {
          i = items[j];
          if (!mask[i]) continue;
          var x = Math.floor((time[i] - start) * scale), r = labelRank[label[i]];
          if (x !== px) { flush(); px = x; best = r; } else if (r < best) best = r;
        }
        flush();
        if (laneMarks) drawnLanes.push(lanes[l][0] + "/" + lanes[l][1]);
        marks += laneMarks;
      }
      if (selected >= 0 && time[selected] >= view.start && time[selected] <= view.end) {
        var sx = xOf(time[selected]);
        ctx.strokeStyle = "#000"; ctx.lineWidth = 1;
        ctx.beginPath(); ctx.moveTo(sx + 0.5, 0); ctx.lineTo(sx + 0.5, h); ctx.stroke();
        ctx.strokeRect(sx - 3, lane[selected] * LANE_H - top + 1, 7, 14);
      }
      drawAxis(w, span);
      if (!document.body.hasAttribute("data-first-draw-ms")) {
        document.body.setAttribute("data-first-draw-ms", Math.round(performance.now()));
      }
      document.body.setAttribute("data-drawn-marks", marks);
      document.body.setAttribute("data-drawn-lanes", drawnLanes.join(" "));
      document.body.setAttribute("data-view", Math.round(view.start) + " " + Math.round(view.end));
    }
    function drawAxis(w, span) {
      var ratio = window.devicePixelRatio || 1;
      if (axis.width !== w * ratio || axis.height !== 24 * ratio) {
        axis.width = w * ratio; axis.height = 24 * ratio; axis.style.width = w + "px";
      }
      var ctx = axis.getContext("2d");
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.clearRect(0, 0, w, 24);
      var steps = [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 30000, 60000, 300000,
        600000, 1800000, 3600000, 7200000, 21600000, 86400000];
      var step = steps[steps.length - 1];
      for (var s = 0; s < steps.length; s++) if (span / steps[s] <= w / 110) { step = steps[s]; break; }
      ctx.font = "11px monospace"; ctx.fillStyle = "#555"; ctx.strokeStyle = "#bbb";
      for (var t = Math.ceil(view.start / step) * step; t <= view.end; t += step) {
        var x = Math.round(xOf(t)) + 0.5;
        ctx.beginPath(); ctx.moveTo(x, 12); ctx.lineTo(x, 24); ctx.stroke();
        ctx.fillText(clock(t, false), x + 2, 10);
      }
      ctx.fillText(duration(Math.round(span)) + " in view", w - 130, 22);
    }

    // The message list below the lanes: only the rows in view are elements.
    var list = document.getElementById("list"), spacer = make("div");
    list.appendChild(spacer);
    function renderList(reset) {
      spacer.style.height = matching.length * ROW_H + "px";
      var first = Math.floor(list.scrollTop / ROW_H), count = Math.ceil((list.clientHeight || 300) / ROW_H) + 2;
      var keep = {};
      Array.prototype.slice.call(list.querySelectorAll(".message")).forEach(function (e) {
        var pos = +e.getAttribute("data-position");
        if (reset || pos < first || pos >= first + count) list.removeChild(e); else keep[pos] = e;
      });
      for (var p = first; p < Math.min(matching.length, first + count); p++) {
        var i = matching[p], e = keep[p];
        if (!e) {
          e = make("div", "message level-" + RANKS[rankOf(i)].toLowerCase(), lineOf(i));
          if (isCall(i)) e.appendChild(make("span", "duration", "  (" + duration(callEndOf(i) - time[i]) + ")"));
          e.title = lineOf(i);
          e.style.top = p * ROW_H + "px";
          e.setAttribute("data-position", p);
          e.setAttribute("data-index", i);
          e.setAttribute("data-process", lanes[lane[i]][0]);
          e.setAttribute("data-thread", lanes[lane[i]][1]);
          e.setAttribute("data-text", textOf(i));
          list.appendChild(e);
        }
        e.classList.toggle("selected", i === selected);
      }
    }
    list.addEventListener("scroll", function () { renderList(false); });
    list.addEventListener("click", function (event) {
      var e = event.target.closest(".message");
      if (e) select(+e.getAttribute("data-index"), false);
    });

    function select(i, center) {
      selected = i;
      var detail = document.getElementById("detail"), rows = i < 0 ? null : rowsOf(i);
      detail.textContent = i < 0 ? "" : lineOf(i) + (isCall(i) ? "\n(the call took " +
        duration(callEndOf(i) - time[i]) + ")" : "") + (rows ? "\n" + rows.join("\n") : "");
      document.body.setAttribute("data-selected", i);
      if (i >= 0 && center) {
        var half = (view.end - view.start) / 2;
        if (time[i] < view.start || time[i] > view.end || center === "always") {
          view.start = time[i] - half; view.end = time[i] + half;
        }
        var rowTop = lane[i] * LANE_H;
        if (rowTop < lanesBox.scrollTop || rowTop + LANE_H > lanesBox.scrollTop + lanesBox.clientHeight) {
          lanesBox.scrollTop = rowTop - lanesBox.clientHeight / 2;
        }
        var p = lowerIndex(matching, i);
        if (p < matching.length && matching[p] === i) {
          var y = p * ROW_H;
          if (y < list.scrollTop || y + ROW_H > list.scrollTop + list.clientHeight) {
            list.scrollTop = y - list.clientHeight / 2;
          }
        }
      }
      renderList(false);
      draw();
    }
    function stepError(forward) {
      if (!errors.length) return;
      var p = lowerIndex(errors, selected < 0 ? (forward ? -1 : n) : selected);
      if (forward) p = selected >= 0 && p < errors.length && errors[p] === selected ? p + 1 : p;
      else p = p - 1;
      if (p < 0 || p >= errors.length) return;
      select(errors[p], true);
    }
    function zoom(factor, atX) {
      var t = view.start + (atX === undefined ? 0.5 : atX / width()) * (view.end - view.start);
      var span = Math.max(2, Math.min((tMax - tMin) * 4 + 10, (view.end - view.start) * factor));
      var share = (t - view.start) / (view.end - view.start);
      view.start = t - share * span; view.end = view.start + span;
      draw();
    }
    function pan(share) {
      var d = (view.end - view.start) * share;
      view.start += d; view.end += d;
      draw();
    }
    function wholeLog() {
      var margin = (tMax - tMin) * 0.01;
      view.start = tMin - margin; view.end = tMax + margin;
      draw();
    }

    // Mouse: wheel zooms about the pointer, a drag pans, a click selects.
    canvas.addEventListener("wheel", function (event) {
      event.preventDefault();
      zoom(Math.pow(1.2, event.deltaY / 100), event.offsetX);
    }, { passive: false });
    var drag = null;
    canvas.addEventListener("mousedown", function (event) { drag = { x: event.clientX, moved: false }; });
    window.addEventListener("mouseup", function (event) {
      if (drag && !drag.moved) {
        var i = nearest(event);
        if (i >= 0) select(i, false);
      }
      drag = null;
    });
    window.addEventListener("mousemove", function (event) {
      if (drag) {
        var dx = event.clientX - drag.x;
        if (Math.abs(dx) > 2) drag.moved = true;
        if (drag.moved) { pan(-dx / width()); drag.x = event.clientX; }
        return;
      }
      if (event.target !== canvas) return;
      var i = nearest(event);
      document.getElementById("hover").textContent = i >= 0 ? lineOf(i) +
        (isCall(i) ? "  (" + duration(callEndOf(i) - time[i]) + ")" : "") : "";
    });
    function nearest(event) {
      var rect = canvas.getBoundingClientRect();
      var l = Math.floor((event.clientY - rect.top + lanesBox.scrollTop) / LANE_H);
      if (l < 0 || l >= lanes.length) return -1;
      var x = event.clientX - rect.left, items = laneItems[l];
      var t = view.start + x / width() * (view.end - view.start), tol = 4 / width() * (view.end - view.start);
      var best = -1, bestD = Infinity;
      for (var j = lowerBound(items, t - tol); j < items.length && time[items[j]] <= t + tol; j++) {
        var d = Math.abs(time[items[j]] - t);
        if (mask[items[j]] && d < bestD) { best = items[j]; bestD = d; }
      }
      return best;
    }
    lanesBox.addEventListener("scroll", draw);
    window.addEventListener("resize", function () { draw(); renderList(false); });

    // Keys: n and p step through the errors, + and - zoom, arrows pan.
    function onKey(key) {
      if (key === "n") stepError(true);
      else if (key === "p") stepError(false);
      else if (key === "+" || key === "=") zoom(1 / 2);
      else if (key === "-") zoom(2);
      else if (key === "ArrowLeft") pan(-0.25);
      else if (key === "ArrowRight") pan(0.25);
      else if (key === "0") wholeLog();
      else return false;
      return true;
    }
    document.addEventListener("keydown", function (event) {
      if (event.target.tagName === "INPUT" || event.target.tagName === "SELECT") return;
      if (event.key === "/") { event.preventDefault(); fSearch.focus(); return; }
      if (onKey(event.key)) event.preventDefault();
    });
    document.getElementById("prev-error").addEventListener("click", function () { stepError(false); });
    document.getElementById("next-error").addEventListener("click", function () { stepError(true); });
    document.getElementById("zoom-all").addEventListener("click", wholeLog);
    [fLevel, fComponent, fProcess, fThread].forEach(function (e) { e.addEventListener("change", applyFilter); });
    var typing = 0;
    [fSocket, fSearch].forEach(function (e) {
      e.addEventListener("input", function () { clearTimeout(typing); typing = setTimeout(applyFilter, 200); });
    });

    // A link may carry a view: #search=...&level=ERROR&thread=1100/1104&socket=132.
    var given = {};
    location.hash.replace(/^#/, "").split("&").forEach(function (part) {
      var eq = part.indexOf("=");
      if (eq > 0) given[decodeURIComponent(part.slice(0, eq))] = decodeURIComponent(part.slice(eq + 1));
    });
    if (given.level !== undefined) fLevel.value = String(RANKS.indexOf(given.level));
    if (given.component !== undefined) fComponent.value = given.component;
    if (given.process !== undefined) fProcess.value = given.process;
    if (given.thread !== undefined) fThread.value = given.thread;
    if (given.socket !== undefined) fSocket.value = given.socket;
    if (given.search !== undefined) fSearch.value = given.search;
    wholeLog();
    applyFilter();
    // The page opens on the first error, a tenth of the log around it.
    if (errors.length) {
      var around = Math.max(200, (tMax - tMin) / 10);
      view.start = time[errors[0]] - around / 2; view.end = time[errors[0]] + around / 2;
      select(errors[0], true);
    }
    document.body.setAttribute("data-drawn", n);
    window.traceTimeline = { select: select, zoom: zoom, pan: pan, key: onKey, view: view,
      applyFilter: applyFilter, lineOf: lineOf, rows: rowsOf, errors: function () { return errors; } };
  }
})();
</script>
)PAGE";

// Closes the body and html elements that kPageHead opens, so it belongs after the data chunks and
// trace-meta. The script takes a chunk early only when some node follows it. Whatever is still
// waiting is taken at DOMContentLoaded, when the whole document has been parsed, and trace-meta is
// read right after that, so it has to be in the page by then.
inline constexpr char kPageFoot[] = "</body>\n</html>\n";

}  // namespace xohost
