// Chart pages: the weight, temperature, symptoms and steps charts, drawn as SVG from the load
// call's arguments. TTCChart holds the drawing, which needs no document (tests run it in the
// hidden page); the page part at the end pans the picture and tells the app through "ios:"
// navigations.
var chart = { height: 0 };

var TTCChart = (function () {
    "use strict";

    var DAY_WIDTH = 44;      // points per day
    var AXIS_WIDTH = 46;     // the y axis at the left
    var TOP = 14;            // room above the plot
    var BOTTOM = 34;         // the day labels and cycle days under the plot
    var MARGIN_DAYS = 4;     // days drawn beyond each visible end, so a short pan shows no gap
    var LB_PER_KG = 2.20462262185;

    var COLORS = { line: "#E0607E", dot: "#C2405E", band: "#FBE3E8", grid: "#E6E6E6", axis: "#8E8E93",
                   text: "#555555", bar: "#7FB7D9", goal: "#E0607E", today: "#F7F7F7" };

    function toNumber(value) {
        if (typeof value === "number") return isFinite(value) ? value : 0;
        if (typeof value === "string" && value !== "") { var n = Number(value); return isFinite(n) ? n : 0; }
        if (typeof value === "boolean") return value ? 1 : 0;
        return 0;
    }
    function toInt(value) { return Math.round(toNumber(value)); }

    // Day keys (YYYYMMDD) and day numbers (days since 1970-01-01) both ways.
    function dayNumber(key) {
        key = toInt(key);
        return Math.round(Date.UTC(Math.floor(key / 10000), Math.floor(key / 100) % 100 - 1, key % 100) / 86400000);
    }
    function dayKey(number) {
        var d = new Date(number * 86400000);
        return d.getUTCFullYear() * 10000 + (d.getUTCMonth() + 1) * 100 + d.getUTCDate();
    }
    function localToday() {
        var d = new Date();
        return d.getFullYear() * 10000 + (d.getMonth() + 1) * 100 + d.getDate();
    }

    function escapeXML(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
    }
    function fixed(value, digits) { return Number(value).toFixed(digits); }
    function coord(value) { return Math.round(value * 10) / 10; }

    // A tick step of 1, 2 or 5 times a power of ten giving about `count` ticks over `span`.
    function niceStep(span, count) {
        var raw = span / Math.max(1, count);
        var power = Math.pow(10, Math.floor(Math.log(raw) / Math.LN10));
        var steps = [1, 2, 5, 10];
        for (var i = 0; i < steps.length; i++) if (steps[i] * power >= raw) return steps[i] * power;
        return 10 * power;
    }

    // "12,5" style texts never reach here: values are numbers or decimal texts with a point.
    function parseSymptoms(text) {
        var out = {};
        if (typeof text !== "string" || text === "") return out;
        var parts = text.split(",");
        for (var i = 0; i < parts.length; i++) {
            var pair = parts[i].split(":");
            if (pair.length !== 2 || pair[0] === "") continue;
            out[String(toInt(pair[0]))] = toInt(pair[1]);
        }
        return out;
    }

    // Everything a drawing needs from the load call's arguments: the days, their values in
    // display units, the period bands, the value range and the axis.
    function prepare(cycles, doc, options, today) {
        doc = doc || {};
        options = options || {};
        var settings = doc.settings || {};
        var kind = String(options.kind || "");
        today = toInt(today) || localToday();
        var todayNumber = dayNumber(today);
        var capAtToday = options.max_date_today === true || options.max_date_today === 1;

        var starts = [], ends = [];
        (doc.periods || []).forEach(function (p) {
            var type = toInt(p.period_type), n = dayNumber(p.yyyymmdd);
            if (type === 0) starts.push(n);
            else if (type === 1) ends.push(n);
        });
        starts.sort(function (a, b) { return a - b; });
        ends.sort(function (a, b) { return a - b; });
        function nextStartAfter(n) {
            for (var i = 0; i < starts.length; i++) if (starts[i] > n) return starts[i];
            return null;
        }

        var notes = {};
        (doc.notes || []).forEach(function (note) { notes[dayNumber(note.yyyymmdd)] = note; });

        // The days: from the first cycle's start to the day before the start after the last
        // cycle, or to today for the newest; without cycles the 60 days up to today.
        var first, last;
        var cycleNumbers = (cycles || []).map(dayNumber).sort(function (a, b) { return a - b; });
        if (cycleNumbers.length) {
            first = cycleNumbers[0];
            var after = nextStartAfter(cycleNumbers[cycleNumbers.length - 1]);
            last = after !== null ? after - 1 : todayNumber;
        } else {
            first = todayNumber - 60;
            last = todayNumber;
        }
        if (!capAtToday) {
            Object.keys(notes).forEach(function (n) { n = Number(n); if (n > last && nextStartAfter(first) === null) last = n; });
        }
        if (capAtToday && last > todayNumber) last = todayNumber;
        if (last < first) last = first;

        var days = [];
        for (var n = first; n <= last; n++) {
            var start = null;
            for (var i = starts.length - 1; i >= 0; i--) if (starts[i] <= n) { start = starts[i]; break; }
            var key = dayKey(n);
            days.push({ number: n, key: key, label: (Math.floor(key / 100) % 100) + "/" + (key % 100),
                        cycleDay: start === null ? "" : String(n - start + 1) });
        }

        // Period bands: each start to its recorded end, else for the period length of the settings.
        var periodDays = Math.max(1, toInt(settings.PeriodDaysKey) || 5);
        var bands = [];
        starts.forEach(function (s) {
            if (s > last) return;
            var next = nextStartAfter(s), end = null;
            for (var i = 0; i < ends.length; i++) if (ends[i] >= s && (next === null || ends[i] < next)) { end = ends[i]; break; }
            if (end === null) end = s + periodDays - 1;
            if (end < first) return;
            bands.push({ from: Math.max(s, first) - first, to: Math.min(end, last) - first });
        });

        var model = { kind: kind, days: days, first: first, last: last, today: today, bands: bands,
                      series: [], unit: "", yLabels: null, options: options,
                      startIndex: 0, shown: [], colors: {} };

        var minValue = toNumber(options.min_value), maxValue = toNumber(options.max_value);
        if (kind === "weight" || kind === "temp") {
            var fahrenheit = toInt(settings.TempUnitKey) === 1, kilograms = toInt(settings.WeightUnitKey) === 1;
            var convert = kind === "temp"
                ? function (c) { return fahrenheit ? c * 9 / 5 + 32 : c; }
                : function (lb) { return kilograms ? lb / LB_PER_KG : lb; };
            model.unit = kind === "temp" ? (fahrenheit ? "°F" : "°C") : (kilograms ? "kg" : "lbs");
            model.digits = 1;
            var points = [];
            days.forEach(function (d, index) {
                var note = notes[d.number], v = note ? toNumber(kind === "temp" ? note.temp : note.weight) : 0;
                if (v > 0) points.push({ index: index, value: convert(v) });
            });
            model.series.push({ id: kind, points: points, color: COLORS.line, dots: true });
            var values = points.map(function (p) { return p.value; });
            var lo = minValue > 0 ? convert(minValue) : (values.length ? Math.min.apply(null, values) : 0);
            var hi = maxValue > 0 ? convert(maxValue) : (values.length ? Math.max.apply(null, values) : 0);
            values.forEach(function (v) { lo = Math.min(lo, v); hi = Math.max(hi, v); });
            var pad = Math.max((hi - lo) * 0.15, kind === "temp" ? 0.3 : 2);
            model.range = [lo - pad, hi + pad];
        } else if (kind === "symptoms") {
            model.yLabels = [];
            var map = options.y_labels_map || {};
            for (var level = 0; level <= 3; level++) model.yLabels.push(String(map[String(level)] !== undefined ? map[String(level)] : level));
            model.range = [-0.3, 3.3];
            model.colors = options.symptoms_colors_map || {};
            model.shown = (options.symptoms_to_show || []).map(toInt);
            model.levels = days.map(function (d) { var note = notes[d.number]; return note ? parseSymptoms(note.symptoms) : {}; });
        } else if (kind === "step") {
            model.unit = "steps";
            model.digits = 0;
            model.goal = toNumber(options.goal);
            var bars = [];
            days.forEach(function (d, index) {
                var note = notes[d.number], v = note ? toNumber(note.total_steps) : 0;
                if (v > 0) bars.push({ index: index, value: v });
            });
            model.bars = bars;
            var top = Math.max(maxValue, model.goal, 1);
            bars.forEach(function (b) { top = Math.max(top, b.value); });
            model.range = [0, top * 1.12];
        } else {
            model.range = [0, 1];
        }
        if (!(model.range[1] > model.range[0])) model.range = [model.range[0] - 1, model.range[0] + 1];

        // Where the picture starts: the asked day at the left edge, else the newest day at the right.
        var startOn = toInt(options.start_chart_on);
        model.startOn = startOn ? dayNumber(startOn) - first : -1;
        return model;
    }

    function visibleDays(width) { return Math.max(1, (width - AXIS_WIDTH) / DAY_WIDTH); }
    function maxLeft(model, width) { return Math.max(0, model.days.length - visibleDays(width)); }
    function initialLeft(model, width) {
        if (model.startOn >= 0) return Math.min(Math.max(0, model.startOn), maxLeft(model, width));
        return maxLeft(model, width);
    }

    // The SVG text of the chart with day `left` (a fractional index) at the plot's left edge.
    function draw(model, width, height, left) {
        width = Math.max(AXIS_WIDTH + DAY_WIDTH, width);
        height = Math.max(TOP + BOTTOM + 40, height);
        var plotBottom = height - BOTTOM, plotHeight = plotBottom - TOP;
        var lo = model.range[0], hi = model.range[1];
        function y(value) { return coord(plotBottom - (value - lo) / (hi - lo) * plotHeight); }
        function x(index) { return coord(AXIS_WIDTH + (index - left) * DAY_WIDTH + DAY_WIDTH / 2); }
        var from = Math.max(0, Math.floor(left) - MARGIN_DAYS);
        var to = Math.min(model.days.length - 1, Math.ceil(left + visibleDays(width)) + MARGIN_DAYS);
        var out = [];
        out.push('<svg xmlns="http://www.w3.org/2000/svg" width="' + width + '" height="' + height +
                 '" viewBox="0 0 ' + width + ' ' + height + '" font-family="sans-serif" data-kind="' + escapeXML(model.kind) +
                 '" data-first="' + model.days[0].key + '" data-last="' + model.days[model.days.length - 1].key + '">');
        out.push('<defs><clipPath id="plot"><rect x="' + AXIS_WIDTH + '" y="0" width="' + (width - AXIS_WIDTH) + '" height="' + height + '"/></clipPath></defs>');
        out.push('<rect x="0" y="0" width="' + width + '" height="' + height + '" fill="#FFFFFF"/>');
        out.push('<g clip-path="url(#plot)">');

        model.bands.forEach(function (b) {
            if (b.to < from || b.from > to) return;
            out.push('<rect class="band" x="' + coord(x(b.from) - DAY_WIDTH / 2) + '" y="' + TOP + '" width="' + (b.to - b.from + 1) * DAY_WIDTH +
                     '" height="' + plotHeight + '" fill="' + COLORS.band + '"/>');
        });

        // Grid, value ticks, day labels.
        var ticks = [];
        if (model.yLabels) {
            for (var level = 0; level < model.yLabels.length; level++) ticks.push({ value: level, text: model.yLabels[level] });
        } else {
            var step = niceStep(hi - lo, 5), digits = step < 1 ? (step < 0.1 ? 2 : 1) : 0;
            for (var t = Math.ceil(lo / step) * step; t <= hi + 1e-9; t += step) ticks.push({ value: t, text: fixed(t, digits) });
        }
        ticks.forEach(function (tick) {
            out.push('<line x1="' + AXIS_WIDTH + '" x2="' + width + '" y1="' + y(tick.value) + '" y2="' + y(tick.value) + '" stroke="' + COLORS.grid + '" stroke-width="1"/>');
        });
        for (var i = from; i <= to; i++) {
            var d = model.days[i], cx = x(i);
            out.push('<line x1="' + coord(cx - DAY_WIDTH / 2) + '" x2="' + coord(cx - DAY_WIDTH / 2) + '" y1="' + TOP + '" y2="' + plotBottom + '" stroke="' + COLORS.grid + '" stroke-width="0.5"/>');
            out.push('<text class="day" data-day="' + d.key + '" x="' + cx + '" y="' + (plotBottom + 14) + '" font-size="11" text-anchor="middle" fill="' + COLORS.text + '">' + d.label + '</text>');
            if (d.cycleDay) out.push('<text class="cycle-day" x="' + cx + '" y="' + (plotBottom + 27) + '" font-size="10" text-anchor="middle" fill="' + COLORS.axis + '">' + d.cycleDay + '</text>');
        }

        function polyline(points, color, cls, id) {
            var visible = points.filter(function (p) { return p.index >= from - 1 && p.index <= to + 1; });
            if (!visible.length) return;
            out.push('<polyline class="' + cls + '"' + (id !== undefined ? ' data-id="' + id + '"' : '') + ' fill="none" stroke="' + color +
                     '" stroke-width="2.5" stroke-linejoin="round" points="' +
                     visible.map(function (p) { return x(p.index) + "," + y(p.plot !== undefined ? p.plot : p.value); }).join(" ") + '"/>');
        }

        if (model.kind === "weight" || model.kind === "temp") {
            var series = model.series[0];
            polyline(series.points, series.color, "line");
            series.points.forEach(function (p) {
                if (p.index < from || p.index > to) return;
                out.push('<circle class="dot" data-day="' + model.days[p.index].key + '" data-value="' + fixed(p.value, model.digits) +
                         '" cx="' + x(p.index) + '" cy="' + y(p.value) + '" r="4" fill="' + COLORS.dot + '"/>');
            });
        } else if (model.kind === "symptoms") {
            model.shown.forEach(function (id) {
                var points = [];
                // Only the drawn days: the cost of a redraw does not grow with the cycles loaded.
                for (var i = Math.max(0, from - 1); i <= Math.min(model.days.length - 1, to + 1); i++) {
                    var level = model.levels[i][String(id)];
                    points.push({ index: i, value: level === undefined ? 0 : Math.min(3, level + 1) });
                }
                polyline(points, model.colors[String(id)] || COLORS.line, "symptom", id);
            });
        } else if (model.kind === "step") {
            model.bars.forEach(function (b) {
                if (b.index < from || b.index > to) return;
                out.push('<rect class="bar" data-day="' + model.days[b.index].key + '" data-value="' + fixed(b.value, 0) + '" x="' + coord(x(b.index) - DAY_WIDTH * 0.3) +
                         '" y="' + y(b.value) + '" width="' + coord(DAY_WIDTH * 0.6) + '" height="' + coord(plotBottom - y(b.value)) + '" fill="' + COLORS.bar + '"/>');
            });
            if (model.goal > 0) {
                out.push('<line class="goal" data-value="' + fixed(model.goal, 0) + '" x1="' + AXIS_WIDTH + '" x2="' + width + '" y1="' + y(model.goal) + '" y2="' + y(model.goal) +
                         '" stroke="' + COLORS.goal + '" stroke-width="1.5" stroke-dasharray="6,4"/>');
                out.push('<text class="goal-label" x="' + (width - 4) + '" y="' + (y(model.goal) - 4) + '" font-size="11" text-anchor="end" fill="' + COLORS.goal + '">goal</text>');
            }
        }
        out.push('</g>');

        // The axis last, over anything panned beneath it.
        out.push('<rect x="0" y="0" width="' + AXIS_WIDTH + '" height="' + height + '" fill="#FFFFFF"/>');
        out.push('<line x1="' + AXIS_WIDTH + '" x2="' + AXIS_WIDTH + '" y1="' + TOP + '" y2="' + plotBottom + '" stroke="' + COLORS.axis + '" stroke-width="1"/>');
        out.push('<line x1="' + AXIS_WIDTH + '" x2="' + width + '" y1="' + plotBottom + '" y2="' + plotBottom + '" stroke="' + COLORS.axis + '" stroke-width="1"/>');
        ticks.forEach(function (tick) {
            out.push('<text class="tick" x="' + (AXIS_WIDTH - 5) + '" y="' + coord(y(tick.value) + 4) + '" font-size="10" text-anchor="end" fill="' + COLORS.text + '">' + escapeXML(tick.text) + '</text>');
        });
        if (model.unit) out.push('<text class="unit" x="4" y="10" font-size="10" fill="' + COLORS.axis + '">' + escapeXML(model.unit) + '</text>');
        out.push('</svg>');
        return out.join("");
    }

    return { prepare: prepare, draw: draw, initialLeft: initialLeft, maxLeft: maxLeft, visibleDays: visibleDays,
             dayWidth: DAY_WIDTH, localToday: localToday };
})();

// ---- The page: state, panning and callbacks ----
(function () {
    "use strict";
    var today = 0;          // set by the app; 0: the machine's day
    var model = null;
    var left = 0;           // the fractional day index at the plot's left edge
    var endSent = false;    // an end callback went since the last load
    var queue = [];         // callbacks waiting for their own turn of the event loop
    var sending = false;
    var pendingFrame = false;
    var drag = null;

    function hasDocument() { return typeof document !== "undefined" && typeof window !== "undefined"; }
    function size() {
        return hasDocument() ? { width: window.innerWidth, height: window.innerHeight } : { width: 375, height: 300 };
    }

    // One navigation per turn: the engine may drop an earlier one set in the same turn.
    function send(address) {
        if (!hasDocument()) return;
        queue.push(address);
        if (!sending) pump();
    }
    function pump() {
        if (!queue.length) { sending = false; return; }
        sending = true;
        setTimeout(function () {
            window.location.href = queue.shift();
            pump();
        }, 0);
    }

    function render() {
        if (!model || !hasDocument()) return;
        var s = size();
        var holder = document.getElementById("chart");
        if (!holder) {
            holder = document.createElement("div");
            holder.id = "chart";
            document.body.appendChild(holder);
        }
        holder.innerHTML = TTCChart.draw(model, s.width, s.height, left);
    }
    function scheduleRender() {
        if (pendingFrame) return;
        pendingFrame = true;
        // Timers, not animation frames: a page that is not on a screen gets no frames.
        setTimeout(function () { pendingFrame = false; render(); }, 16);
    }

    TTCModule.set_today = function (key) { today = Number(key) || 0; };

    TTCModule.load_chart = function (cycles, doc, options) {
        var kind = options && options.kind;
        if (kind !== "weight" && kind !== "temp" && kind !== "symptoms" && kind !== "step") {
            // The TTC chart is drawn elsewhere.
            chart.height = 0;
            return;
        }
        model = TTCChart.prepare(cycles, doc, options, today);
        var s = size();
        left = TTCChart.initialLeft(model, s.width);
        endSent = false;
        drag = null;
        chart.height = s.height;
        chart.svg = TTCChart.draw(model, s.width, s.height, left);
        if (!hasDocument()) return;
        render();
        // Reported in a later turn, once the picture is in the document.
        send("ios:chart_loaded");
    };

    function toggle(id, on) {
        if (!model || model.kind !== "symptoms") return;
        id = Math.round(Number(id));
        var at = model.shown.indexOf(id);
        if (on && at < 0) model.shown.push(id);
        if (!on && at >= 0) model.shown.splice(at, 1);
        render();
    }
    chart.show_symptom = function (id) { toggle(id, true); };
    chart.hide_symptom = function (id) { toggle(id, false); };
    chart.svgText = function () {
        var holder = hasDocument() && document.getElementById("chart");
        return holder ? holder.innerHTML : "";
    };
    chart.visibleRange = function () {
        if (!model) return [];
        var s = size(), n = TTCChart.visibleDays(s.width);
        var a = Math.max(0, Math.floor(left)), b = Math.min(model.days.length - 1, Math.ceil(left + n) - 1);
        return [model.days[a].key, model.days[b].key];
    };

    // Panning: a drag moves the days with the finger; pulling past an end asks for more cycles.
    var PULL = 24; // points past an end before it counts
    function pan(clientX) {
        if (!drag || !model) return;
        var s = size();
        var wanted = drag.left - (clientX - drag.x) / TTCChart.dayWidth;
        var maxLeft = TTCChart.maxLeft(model, s.width);
        left = Math.min(Math.max(0, wanted), maxLeft);
        if (!endSent) {
            var firstKey = model.days[0].key, lastKey = model.days[model.days.length - 1].key;
            if (wanted < -PULL / TTCChart.dayWidth) {
                endSent = true;
                send("ios:left_end_of_chart_reached:" + firstKey + ":" + lastKey);
            } else if (wanted > maxLeft + PULL / TTCChart.dayWidth && lastKey < (today || TTCChart.localToday())) {
                endSent = true;
                send("ios:right_end_of_chart_reached:" + firstKey + ":" + lastKey);
            }
        }
        scheduleRender();
    }
    if (typeof document !== "undefined" && document.addEventListener) {
        document.addEventListener("pointerdown", function (e) { drag = { x: e.clientX, left: left }; });
        document.addEventListener("pointermove", function (e) { pan(e.clientX); });
        document.addEventListener("pointerup", function (e) { pan(e.clientX); drag = null; });
        document.addEventListener("pointercancel", function () { drag = null; });
        window.addEventListener("resize", function () { if (model) { left = Math.min(left, TTCChart.maxLeft(model, size().width)); render(); } });
    }
})();
