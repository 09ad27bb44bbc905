// The fixed parts of the timeline page: its head with the style, and the
// script that draws the data written between them. @LOG@ stands for the log's
// name, already escaped for HTML.
#pragma once

namespace xohost {

inline constexpr char kPageHead[] = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Trace timeline: @LOG@</title>
<style>
body { font: 13px/1.4 sans-serif; margin: 16px 16px 48px; color: #222; }
h1 { font-size: 18px; margin: 0 0 4px; }
#counts, #legend { margin: 4px 0; }
#legend span.key { display: inline-block; width: 10px; height: 10px; margin: 0 4px 0 12px; }
#timeline { overflow-x: auto; border: 1px solid #ccc; padding: 4px 0 160px; }
.scale, .lane { display: flex; align-items: center; height: 22px; }
.lane-name { position: sticky; left: 0; z-index: 5; flex: 0 0 220px; padding: 0 6px;
  background: #fff; font-family: monospace; white-space: nowrap; overflow: hidden; }
.track { position: relative; flex: 0 0 auto; height: 18px; border-bottom: 1px dotted #ddd; }
.scale .track span { position: absolute; top: 2px; padding-left: 2px; border-left: 1px solid #bbb;
  font: 11px monospace; color: #555; white-space: nowrap; }
.mark { position: absolute; top: 2px; width: 5px; height: 14px; border-radius: 1px; }
.mark:hover { outline: 2px solid #000; z-index: 3; }
details.mark > summary { display: block; width: 5px; height: 14px; list-style: none; cursor: pointer; }
details.mark > summary::-webkit-details-marker { display: none; }
details.mark[open] { z-index: 4; outline: 2px solid #000; }
details.mark pre { position: absolute; top: 18px; left: 0; margin: 0; padding: 6px;
  background: #fffbe6; border: 1px solid #999; font: 12px monospace; white-space: pre; }
.level-severe { background: #c00; } .level-error { background: #f60; }
.level-info { background: #06c; } .level-call { background: #2a2; }
.level-data { background: #999; } .level-dump { background: #82c; }
.level-notice { background: #a60; } .level-other { background: #000; }
#hover { position: fixed; left: 0; right: 0; bottom: 0; min-height: 1.4em; padding: 4px 8px;
  background: #222; color: #fff; font: 12px monospace; white-space: pre-wrap; }
</style>
</head>
<body>
<h1>Trace timeline</h1>
<div id="source">@LOG@</div>
<div id="counts"></div>
<div id="legend"></div>
<div id="timeline"><noscript>The timeline is drawn by the page's script.</noscript></div>
<div id="hover">Point at a mark to read its message; click a dump's mark to open its bytes.</div>
<script type="application/json" id="trace-data">[
)PAGE";

// Each record: [process, thread, time, module, level, component, text, rows].
inline constexpr char kPageScript[] = R"PAGE(<script>
(function () {
  "use strict";
  var STEP = 7;  // pixels per message: marks stand in the log's order
  var LEVELS = ["SEVERE", "ERROR", "INFO", "CALL", "DATA", "DUMP", "NOTICE"];
  var records = JSON.parse(document.getElementById("trace-data").textContent);
  var counts = JSON.parse(document.getElementById("trace-counts").textContent);

  function make(tag, className, text) {
    var element = document.createElement(tag);
    if (className) element.className = className;
    if (text !== undefined) element.textContent = text;
    return element;
  }
  function levelClass(level) {
    var parts = level.split("|");
    for (var i = 0; i < LEVELS.length; i++) {
      if (parts.indexOf(LEVELS[i]) >= 0) return "level-" + LEVELS[i].toLowerCase();
    }
    return "level-other";
  }
  function labelOf(r) { return r[5] ? r[4] + " " + r[5] : r[4]; }

  var lanes = [], laneOf = {}, perLevel = {};
  records.forEach(function (r, i) {
    var key = r[0] + "/" + r[1];
    if (!(key in laneOf)) {
      laneOf[key] = lanes.length;
      lanes.push({ process: r[0], thread: r[1], items: [] });
    }
    lanes[laneOf[key]].items.push(i);
    var c = levelClass(r[4]);
    perLevel[c] = (perLevel[c] || 0) + 1;
  });

  document.getElementById("counts").textContent = counts.lines + " lines, " + counts.messages +
    " messages (" + counts.dumps + " dumps) on " + lanes.length + " threads, " +
    counts.malformed + " malformed lines skipped" + (counts.notDrawn ? "; " + counts.notDrawn +
    " messages from " + counts.notDrawnFrom + " to " + counts.notDrawnTo +
    " are not drawn, only counted (the page holds " + records.length + " marks)" : "");
  var legend = document.getElementById("legend");
  LEVELS.concat(["other"]).forEach(function (name) {
    var c = "level-" + name.toLowerCase();
    if (!perLevel[c]) return;
    legend.appendChild(make("span", "key " + c));
    legend.appendChild(document.createTextNode(name + " " + perLevel[c]));
  });

  var timeline = document.getElementById("timeline");
  var width = Math.max(records.length, 1) * STEP + "px";
  var scale = make("div", "scale");
  scale.appendChild(make("div", "lane-name", "time"));
  var scaleTrack = make("div", "track");
  scaleTrack.style.width = width;
  for (var i = 0; i < records.length; i += 50) {
    var tick = make("span", "", records[i][2].slice(11));
    tick.style.left = i * STEP + "px";
    scaleTrack.appendChild(tick);
  }
  scale.appendChild(scaleTrack);
  timeline.appendChild(scale);

  lanes.forEach(function (lane) {
    var row = make("div", "lane");
    row.setAttribute("data-process", lane.process);
    row.setAttribute("data-thread", lane.thread);
    row.appendChild(make("div", "lane-name", "process " + lane.process + " thread " +
                         lane.thread + " (" + lane.items.length + ")"));
    var track = make("div", "track");
    track.style.width = width;
    lane.items.forEach(function (i) {
      var r = records[i];
      var mark;
      if (r[4] === "DUMP") {
        mark = make("details", "mark dump " + levelClass(r[4]));
        mark.appendChild(make("summary"));
        mark.appendChild(make("pre", "rows", r[7].join("\n")));
      } else {
        mark = make("span", "mark " + levelClass(r[4]));
      }
      mark.style.left = i * STEP + "px";
      mark.title = r[2] + " [" + r[0] + "/" + r[1] + "] " + r[3] + " " + labelOf(r) + ": " + r[6];
      mark.setAttribute("data-index", i);
      mark.setAttribute("data-time", r[2]);
      mark.setAttribute("data-label", labelOf(r));
      mark.setAttribute("data-text", r[6]);
      track.appendChild(mark);
    });
    row.appendChild(track);
    timeline.appendChild(row);
  });

  var hover = document.getElementById("hover");
  timeline.addEventListener("mouseover", function (event) {
    var mark = event.target.closest(".mark");
    if (mark) hover.textContent = mark.title;
  });
  document.body.setAttribute("data-drawn", records.length);
})();
</script>
</body>
</html>
)PAGE";

}  // namespace xohost
