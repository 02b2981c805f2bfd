// Chart pages: the TTC chart and the weight, temperature, symptoms and steps charts, drawn as
// SVG from the load call's arguments. TTCChart and TTCChartTTC hold the drawing, which needs no
// document (tests run it in the hidden page); the page part at the end pans the line charts,
// tells the app through "ios:" navigations and paints the TTC chart's pictures.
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
            // A day's labels are drawn whole or not at all: none runs under the fixed axis.
            if (cx - DAY_WIDTH / 2 < AXIS_WIDTH - 0.5) continue;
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

// ---- The TTC chart: one block per cycle (two stacked while comparing), each with its
// temperature curve, crosshairs, period and fertile days, and the rows of signs below. The
// layout is one list of drawing steps that two painters turn into the page's SVG and into the
// canvas pictures, so both always show the same chart. ----
var TTCChartTTC = (function () {
    "use strict";

    var MARKS = typeof TTC_CHART_MARKS !== "undefined" ? TTC_CHART_MARKS : {};
    var AXIS = 40;          // the value axis and the row labels at the left
    var RIGHT = 6;
    var PLOT = 170;         // the temperature plot's height
    var TITLE = 18;         // a compared cycle's title line
    var ROW = 14;           // one row of signs
    var GAP = 12;           // between compared cycles
    // Points per day below which a day's signs and marks could no longer be read: a longer
    // cycle is drawn wider than the view and scrolls sideways.
    var MIN_DAY = 11.5;
    // Advance widths of the chart font in ems, to fit texts without a document: its digits, and
    // the bold capitals and signs of the rows (the widest first, any other at most 0.86).
    var DIGIT_EM = 0.64;
    var SIGN_EM = { "W": 1.11, "M": 1.0, "-": 0.42 };

    function num(value) {
        if (typeof value === "number") return isFinite(value) ? value : 0;
        if (typeof value === "string" && value !== "") { var n = Number(value); return isFinite(n) ? n : 0; }
        if (typeof value === "boolean") return value ? 1 : 0;
        return 0;
    }
    function int(value) { return Math.trunc(num(value)); }
    function dayNumber(key) {
        key = int(key);
        return Math.round(Date.UTC(Math.floor(key / 10000), Math.floor(key / 100) % 100 - 1, key % 100) / 86400000);
    }
    function dayKey(number) {
        var d = new Date(number * 86400000);
        return d.getUTCFullYear() * 10000 + (d.getUTCMonth() + 1) * 100 + d.getUTCDate();
    }
    function isDayKey(key) { return Number.isInteger(key) && key >= 10000101 && key <= 99991231; }
    var MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
    function dateText(key) { return MONTHS[Math.floor(key / 100) % 100 - 1] + " " + (key % 100) + ", " + Math.floor(key / 10000); }
    function round(value) { return Math.round(value * 10) / 10; }
    function signWidth(code) {
        var em = 0;
        for (var i = 0; i < code.length; i++) em += SIGN_EM[code[i]] || 0.86;
        return em;
    }

    // ---- What each cycle shows ----
    function prepare(cycles, doc, options, today) {
        doc = doc && typeof doc === "object" ? doc : {};
        options = options && typeof options === "object" ? options : {};
        var settings = doc.settings && typeof doc.settings === "object" ? doc.settings : {};
        var fahrenheit = int(settings.TempUnitKey) === 1;
        var todayNumber = dayNumber(int(today) || TTCChart.localToday());

        var starts = [], ends = [];
        (Array.isArray(doc.periods) ? doc.periods : []).forEach(function (p) {
            if (!p || typeof p !== "object" || !isDayKey(int(p.yyyymmdd))) return;
            var type = int(p.period_type), n = dayNumber(p.yyyymmdd);
            if (type === 0 && starts.indexOf(n) < 0) starts.push(n);
            else if (type === 1) ends.push(n);
        });
        starts.sort(function (a, b) { return a - b; });
        ends.sort(function (a, b) { return a - b; });

        var notes = (Array.isArray(doc.notes) ? doc.notes : []).filter(function (note) {
            return note && typeof note === "object" && isDayKey(int(note.yyyymmdd));
        }).map(function (note) { return { n: dayNumber(note.yyyymmdd), note: note }; });
        // The notes come newest cycle first; the drawing wants them by day.
        notes.sort(function (a, b) { return a.n - b.n; });

        var spottingIds = {};
        (Array.isArray(doc.symptoms) ? doc.symptoms : []).forEach(function (s) {
            if (s && typeof s === "object" && String(s.name) === "Spotting") spottingIds[String(int(s.id))] = true;
        });
        var rows = {};
        (Array.isArray(doc.ovulations) ? doc.ovulations : []).forEach(function (row) {
            if (row && typeof row === "object" && !rows.hasOwnProperty(int(row.cycle))) rows[int(row.cycle)] = row;
        });
        var on = function (key) { return TTCModule.is_switched_on(settings, key); };
        var signRows = [TTCModule.sex_row];
        TTCModule.sign_rows.forEach(function (row) { if (on(row.key)) signRows.push(row); });
        signRows.push(TTCModule.pregnancy_row);
        var periodLength = Math.max(1, int(settings.PeriodDaysKey) || 5);

        var list = (Array.isArray(cycles) ? cycles : []).map(int).filter(isDayKey);
        var compare = options.mode === "compare" && list.length === 2;
        if (!compare) list = list.slice(0, 1);
        var blocks = list.map(function (cycle, index) {
            var first = dayNumber(cycle), next = null;
            for (var i = 0; i < starts.length; i++) if (starts[i] > first) { next = starts[i]; break; }
            var own = notes.filter(function (e) { return e.n >= first && (next === null || e.n < next); });
            var last = next !== null ? next - 1 : Math.max(todayNumber, own.length ? own[own.length - 1].n : first);
            if (last < first) last = first;
            var count = last - first + 1;
            var byDay = {};
            own.forEach(function (e) { if (e.n <= last) byDay[e.n - first] = e.note; });

            var readings = [];
            Object.keys(byDay).forEach(function (i) {
                var note = byDay[i], celsius = num(note.temp);
                if (celsius > 0) readings.push({ index: Number(i), celsius: celsius, disregarded: int(note.temp_disregarded) !== 0 });
            });
            readings.sort(function (a, b) { return a.index - b.index; });

            // Period days: to the recorded end, else the settings' length; spotting days too.
            var period = {};
            var end = null;
            for (var e = 0; e < ends.length; e++) if (ends[e] >= first && (next === null || ends[e] < next)) { end = ends[e]; break; }
            if (end === null) end = first + periodLength - 1;
            for (var p = first; p <= Math.min(end, last); p++) period[p - first] = true;
            Object.keys(byDay).forEach(function (i) {
                String(byDay[i].symptoms || "").split(",").forEach(function (piece) {
                    if (spottingIds[String(int(piece.split(":")[0]))]) period[i] = true;
                });
            });

            // The crosshairs as stored, never recomputed.
            var row = rows[cycle] || {};
            var crosshairs = { vertical: null, coverline: null };
            var suspectedDay = 0;
            var movedDay = int(row.ov_temp_manual), movedLine = num(row.ov_temp_manual_coverline);
            var tempType = int(row.ov_temp_type), tempLine = num(row.ov_temp_coverline);
            var confirmed = int(row.ov_temp) && tempType >= 1 && tempType <= 3 && tempLine > 0;
            if (movedDay && movedLine > 0) {
                crosshairs.vertical = { day: movedDay, style: "moved" };
                crosshairs.coverline = { celsius: movedLine, style: "moved" };
            } else if (int(row.ov_manual) || confirmed) {
                crosshairs.vertical = { day: int(row.ov_manual) || int(row.ov_temp), style: "solid" };
                if (confirmed) crosshairs.coverline = { celsius: tempLine, style: "solid" };
            } else {
                if (int(row.ov_master)) crosshairs.vertical = { day: int(row.ov_master), style: "dotted" };
                var suspected = TTCModule.suspected_shift(own.map(function (e) { return e.note; }));
                if (suspected) crosshairs.coverline = { celsius: suspected.coverline, style: "dotted" };
                if (suspected) suspectedDay = int(suspected.day);
            }
            if (crosshairs.vertical) {
                var at = dayNumber(crosshairs.vertical.day) - first;
                if (!isDayKey(crosshairs.vertical.day) || at < 0 || at >= count) crosshairs.vertical = null;
                else crosshairs.vertical.index = at;
            }
            // Where the temperatures shift: the ovulation day, else the first higher reading.
            var shift = crosshairs.vertical ? crosshairs.vertical.index : isDayKey(suspectedDay) ? dayNumber(suspectedDay) - first : -1;
            if (shift >= count) shift = -1;

            // Fertile days as the calendar marks them: five before the chosen day and the day after.
            var fertile = {};
            var chosen = int(row.ov_master) || (crosshairs.vertical ? crosshairs.vertical.day : 0);
            if (isDayKey(chosen)) {
                var c = dayNumber(chosen) - first;
                for (var f = c - 5; f <= c + 1; f++) if (f >= 0 && f < count && !period[f]) fertile[f] = true;
            }
            return { cycle: cycle, first: first, count: count, open: next === null, notes: byDay, readings: readings, period: period,
                     fertile: fertile, crosshairs: crosshairs, shift: shift,
                     color: compare ? MARKS.compare[index] : null };
        });
        return { blocks: blocks, rows: signRows, fahrenheit: fahrenheit, compare: compare };
    }

    function display(model, celsius) { return model.fahrenheit ? celsius * 9 / 5 + 32 : celsius; }

    // ---- The drawing steps ----
    // Each cycle's days share the width; unless `fit` (the whole chart squeezed into a frame),
    // no day gets less than MIN_DAY and the drawing grows wider than `width` instead.
    function layout(model, width, fit) {
        width = Math.max(200, Math.round(width));
        var dayWidths = model.blocks.map(function (block) {
            var shared = (width - AXIS - RIGHT) / block.count;
            return fit ? shared : Math.max(MIN_DAY, shared);
        });
        var full = width;
        dayWidths.forEach(function (d, i) { full = Math.max(full, Math.ceil(AXIS + RIGHT + d * model.blocks[i].count)); });
        // One cycle wider than the view scrolls by whole days: its days share the view right of
        // the axis whole, so wherever it rests (it opens and stops only on whole days) a day
        // starts at the axis and another ends at the view's right edge; the drawing ends a
        // whole number of days further on, with room for the last labels.
        var single = model.blocks.length === 1 && full > width;
        if (single) {
            var plot = width - AXIS;
            dayWidths[0] = plot / Math.max(1, Math.floor(plot / MIN_DAY + 1e-9));
            var beyond = AXIS + RIGHT + dayWidths[0] * model.blocks[0].count - width;
            full = Math.ceil(width + Math.ceil(beyond / dayWidths[0] - 1e-9) * dayWidths[0] - 1e-6);
        }
        var steps = [];
        var y = 0;
        var rowsHeight = model.rows.reduce(function (sum, row) { return sum + (row.parts ? row.parts.length * 11 : ROW); }, 0);
        model.blocks.forEach(function (block, index) {
            if (index > 0) y += GAP;
            y = drawBlock(steps, model, block, dayWidths[index], y, rowsHeight);
        });
        // An open cycle is read at its newest days, a closed one where its temperatures shift,
        // else from its start, as are compared ones.
        var atEnd = model.blocks.length === 1 && model.blocks[0].open;
        return { steps: steps, width: full, height: model.blocks.length ? Math.ceil(y + 6) : 0, axis: AXIS, atEnd: atEnd,
                 dayWidth: single ? dayWidths[0] : 0, focus: model.blocks.length === 1 ? model.blocks[0].shift : -1,
                 plotMiddle: 14 + PLOT / 2 + (model.blocks.length && model.blocks[0].color ? TITLE : 0) };
    }

    // Where a drawing wider than the view opens: a whole day at the axis, the newest days of an
    // open cycle, a closed cycle's shift in the middle of the days shown when it would lie
    // beyond them, else its first day.
    function initialScroll(drawing, viewWidth) {
        var most = drawing.width - viewWidth;
        if (!(most > 0) || !drawing.dayWidth) return 0;
        var lastDay = Math.floor(most / drawing.dayWidth + 1e-6);
        var shown = Math.floor((viewWidth - AXIS) / drawing.dayWidth + 1e-6);
        var day = 0;
        if (drawing.atEnd) day = lastDay;
        else if (drawing.focus > shown - 3) day = Math.min(lastDay, Math.max(0, drawing.focus - Math.floor(shown / 2)));
        return Math.min(most, Math.round(day * drawing.dayWidth));
    }

    // The steps that stay put while a wide chart scrolls: the value and row labels left of the
    // plot, and the lines as far as they reach into that strip.
    function axisSteps(drawing) {
        return drawing.steps.filter(function (s) {
            return (s.op === "text" && s.x < AXIS) || (s.op === "line" && Math.min(s.x1, s.x2) <= AXIS);
        }).map(function (s) {
            var copy = {};
            for (var k in s) if (k !== "attrs") copy[k] = s[k];
            return copy;
        });
    }

    function drawBlock(steps, model, block, dayWidth, top, rowsHeight) {
        var x = function (index) { return round(AXIS + (index + 0.5) * dayWidth); };
        var cell = function (index) { return round(AXIS + index * dayWidth); };
        var width = cell(block.count) + RIGHT;
        var cycleKey = block.cycle;
        if (block.color) {
            steps.push({ op: "text", x: AXIS, y: top + 13, text: dateText(cycleKey), size: 12, color: block.color, weight: "bold",
                         attrs: { "class": "ttc-title", "data-cycle": cycleKey } });
            top += TITLE;
        }
        var plotTop = top + 14, plotBottom = plotTop + PLOT;

        // Value range in the display unit, on whole steps: a disregarded reading would only
        // flatten the curve, so it is drawn at the plot's edge instead of widening the range.
        var values = block.readings.filter(function (r) { return !r.disregarded; })
            .map(function (r) { return display(model, r.celsius); });
        ["vertical", "coverline"].forEach(function (k) {
            var line = block.crosshairs[k];
            if (line && line.celsius) values.push(display(model, line.celsius));
        });
        var step = model.fahrenheit ? 0.2 : 0.1;
        var lo = values.length ? Math.min.apply(null, values) : display(model, 36.2);
        var hi = values.length ? Math.max.apply(null, values) : display(model, 36.8);
        lo = Math.floor(lo / step + 1e-6) * step - step;
        hi = Math.ceil(hi / step - 1e-6) * step + step;
        while ((hi - lo) / step < 6) { lo -= step; hi += step; }
        var ticks = Math.round((hi - lo) / step);
        var every = Math.max(1, Math.ceil(ticks / 12));
        var yOf = function (value) { return round(plotBottom - (value - lo) / (hi - lo) * PLOT); };
        var cycleAttrs = function (extra) { var a = { "data-cycle": cycleKey }; for (var k in extra) a[k] = extra[k]; return a; };

        // Period and fertile days behind everything.
        for (var i = 0; i < block.count; i++) {
            var mark = block.period[i] ? "period" : block.fertile[i] ? "fertile" : null;
            if (!mark) continue;
            steps.push({ op: "rect", x: cell(i), y: plotTop, w: round(dayWidth), h: PLOT, fill: MARKS[mark].color,
                         attrs: cycleAttrs({ "class": "ttc-day-mark", "data-mark": mark, "data-day": dayKey(block.first + i) }) });
        }
        // Grid and value labels.
        for (var t = 0; t <= ticks; t++) {
            var value = lo + t * step, ty = yOf(value);
            steps.push({ op: "line", x1: AXIS, y1: ty, x2: width - RIGHT, y2: ty, color: MARKS.grid, width: 0.5 });
            // The lowest line is the axis, whose label would run into the row labels below it.
            if (t % every === 0 && t > 0)
                steps.push({ op: "text", x: AXIS - 4, y: round(ty + 3), text: value.toFixed(1),
                             size: 8, color: MARKS.text, anchor: "end", attrs: { "class": "ttc-tick" } });
        }
        steps.push({ op: "text", x: 2, y: plotTop - 1, text: model.fahrenheit ? "°F" : "°C", size: 8, color: MARKS.axis,
                     attrs: { "class": "ttc-unit" } });
        for (i = 0; i <= block.count; i++)
            steps.push({ op: "line", x1: cell(i), y1: plotTop, x2: cell(i), y2: plotBottom + 28 + rowsHeight, color: MARKS.grid, width: 0.5 });
        steps.push({ op: "line", x1: AXIS, y1: plotBottom, x2: width - RIGHT, y2: plotBottom, color: MARKS.axis, width: 1 });
        steps.push({ op: "line", x1: AXIS, y1: plotTop, x2: AXIS, y2: plotBottom, color: MARKS.axis, width: 1 });

        // Dates and cycle days below the plot: on every day that leaves room for the widest
        // (two digits of a date, all of the last cycle day) and a point between neighbours.
        var labelSize = Math.min(9, Math.max(6, dayWidth * 0.7));
        var labelWidth = Math.max(2, String(block.count).length) * DIGIT_EM * labelSize;
        var labelEvery = Math.max(1, Math.ceil((labelWidth + 1) / dayWidth - 1e-9));
        steps.push({ op: "text", x: 2, y: plotBottom + 11, text: "Date", size: 8, color: MARKS.axis, attrs: { "class": "ttc-row-label", "data-row": "date" } });
        steps.push({ op: "text", x: 2, y: plotBottom + 23, text: "CD", size: 8, color: MARKS.axis, attrs: { "class": "ttc-row-label", "data-row": "cd" } });
        for (i = 0; i < block.count; i++) {
            if (i % labelEvery) continue;
            var key = dayKey(block.first + i);
            steps.push({ op: "text", x: x(i), y: plotBottom + 11, text: String(key % 100), size: labelSize, color: MARKS.text, anchor: "middle",
                         attrs: cycleAttrs({ "class": "ttc-date", "data-day": key }) });
            steps.push({ op: "text", x: x(i), y: plotBottom + 23, text: String(i + 1), size: labelSize, color: MARKS.axis, anchor: "middle",
                         attrs: cycleAttrs({ "class": "ttc-cycle-day", "data-day": key }) });
        }

        // The crosshairs.
        var ch = block.crosshairs;
        var lineStyle = function (style) { return style === "moved" ? MARKS.moved : style === "dotted" ? MARKS.suspected : MARKS.crosshairs; };
        if (ch.vertical) {
            var s = lineStyle(ch.vertical.style), vx = x(ch.vertical.index);
            steps.push({ op: "line", x1: vx, y1: plotTop, x2: vx, y2: plotBottom, color: s.color, width: s.width, dash: s.dash,
                         attrs: cycleAttrs({ "class": "ttc-ovulation", "data-style": ch.vertical.style, "data-day": ch.vertical.day }) });
        }
        if (ch.coverline) {
            var c = lineStyle(ch.coverline.style), shown = display(model, ch.coverline.celsius), cy = yOf(shown);
            steps.push({ op: "line", x1: AXIS, y1: cy, x2: width - RIGHT, y2: cy, color: c.color, width: c.width, dash: c.dash,
                         attrs: cycleAttrs({ "class": "ttc-coverline", "data-style": ch.coverline.style, "data-value": shown.toFixed(2),
                                             "data-celsius": ch.coverline.celsius.toFixed(2) }) });
        }

        // The curve through the readings taken into account; disregarded ones stand apart.
        var curveColor = block.color || MARKS.curve.color, dotColor = block.color || MARKS.reading.color;
        var points = block.readings.filter(function (r) { return !r.disregarded; });
        if (points.length > 1)
            steps.push({ op: "polyline", points: points.map(function (r) { return [x(r.index), yOf(display(model, r.celsius))]; }),
                         color: curveColor, width: MARKS.curve.width, attrs: cycleAttrs({ "class": "ttc-curve" }) });
        block.readings.forEach(function (r) {
            var shown = display(model, r.celsius), attrs = cycleAttrs({ "class": r.disregarded ? "ttc-disregarded" : "ttc-reading",
                "data-day": dayKey(block.first + r.index), "data-value": shown.toFixed(2), "data-celsius": r.celsius.toFixed(2) });
            if (r.disregarded)
                steps.push({ op: "circle", cx: x(r.index), cy: Math.min(plotBottom, Math.max(plotTop, yOf(shown))),
                             r: MARKS.disregarded.radius, stroke: MARKS.disregarded.color,
                             width: MARKS.disregarded.width, fill: "#FFFFFF", attrs: attrs });
            else
                steps.push({ op: "circle", cx: x(r.index), cy: yOf(shown), r: MARKS.reading.radius, fill: dotColor, attrs: attrs });
        });

        // The rows of signs.
        var rowTop = plotBottom + 28;
        model.rows.forEach(function (row) {
            var height = row.parts ? row.parts.length * 11 : ROW;
            steps.push({ op: "line", x1: 0, y1: rowTop, x2: width - RIGHT, y2: rowTop, color: MARKS.grid, width: 0.5 });
            steps.push({ op: "text", x: 2, y: rowTop + 10, text: row.label, size: 8, color: MARKS.text,
                         attrs: { "class": "ttc-row-label", "data-row": row.id } });
            for (var i = 0; i < block.count; i++) {
                var note = block.notes[i];
                if (!note) continue;
                var day = dayKey(block.first + i);
                if (row.mark) {
                    if (int(note[row.field]) > 0) {
                        var m = MARKS[row.mark], size = Math.min(m.size, dayWidth * 0.9);
                        steps.push({ op: "path", x: x(i), y: rowTop + ROW / 2, size: size, path: m.path, fill: m.color,
                                     attrs: cycleAttrs({ "class": "ttc-mark", "data-row": row.id, "data-mark": row.mark, "data-day": day }) });
                    }
                    continue;
                }
                (row.parts || [row]).forEach(function (part, p) {
                    var code = part.codes[int(note[part.field])];
                    if (!code) return;
                    // As large as the day's width lets it be beside its neighbours' codes.
                    steps.push({ op: "text", x: x(i), y: rowTop + (row.parts ? 9 + p * 11 : 10), text: code,
                                 size: Math.min(MARKS.sign.size, dayWidth * 0.9 / signWidth(code)),
                                 color: MARKS.sign.color, anchor: "middle", weight: "bold",
                                 attrs: cycleAttrs({ "class": "ttc-sign", "data-row": row.id, "data-day": day, "data-value": code }) });
                });
            }
            rowTop += height;
        });
        steps.push({ op: "line", x1: 0, y1: rowTop, x2: width - RIGHT, y2: rowTop, color: MARKS.grid, width: 0.5 });
        return rowTop;
    }

    // ---- The two painters ----
    function escapeXML(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
    }
    function pathText(step) {
        return step.path.map(function (c) {
            var out = c[0];
            for (var i = 1; i < c.length; i += 2) out += " " + round(step.x + c[i] * step.size) + "," + round(step.y + c[i + 1] * step.size);
            return out;
        }).join(" ");
    }
    function attributes(step) {
        var out = "";
        var a = step.attrs || {};
        for (var k in a) out += " " + k + '="' + escapeXML(a[k]) + '"';
        return out;
    }
    function dash(step) { return step.dash && step.dash.length ? ' stroke-dasharray="' + step.dash.join(",") + '"' : ""; }

    function svg(drawing, frameWidth, frameHeight) {
        var font = MARKS.font || "DejaVu Sans";
        var out = ['<svg xmlns="http://www.w3.org/2000/svg" data-kind="ttc" width="' + (frameWidth || drawing.width) + '" height="' +
                   (frameHeight || drawing.height) + '" viewBox="0 0 ' + drawing.width + " " + drawing.height +
                   '" preserveAspectRatio="xMidYMin meet" font-family="' + font + '">',
                   '<rect x="0" y="0" width="' + drawing.width + '" height="' + drawing.height + '" fill="#FFFFFF"/>'];
        drawing.steps.forEach(function (s) {
            switch (s.op) {
            case "line":
                out.push('<line' + attributes(s) + ' x1="' + s.x1 + '" y1="' + s.y1 + '" x2="' + s.x2 + '" y2="' + s.y2 + '" stroke="' + s.color +
                         '" stroke-width="' + s.width + '"' + dash(s) + "/>");
                break;
            case "rect":
                out.push('<rect' + attributes(s) + ' x="' + s.x + '" y="' + s.y + '" width="' + s.w + '" height="' + s.h + '" fill="' + s.fill + '"/>');
                break;
            case "circle":
                out.push('<circle' + attributes(s) + ' cx="' + s.cx + '" cy="' + s.cy + '" r="' + s.r + '" fill="' + s.fill + '"' +
                         (s.stroke ? ' stroke="' + s.stroke + '" stroke-width="' + s.width + '"' : "") + "/>");
                break;
            case "polyline":
                out.push('<polyline' + attributes(s) + ' fill="none" stroke="' + s.color + '" stroke-width="' + s.width +
                         '" stroke-linejoin="round" points="' + s.points.map(function (p) { return p[0] + "," + p[1]; }).join(" ") + '"/>');
                break;
            case "path":
                out.push('<path' + attributes(s) + ' d="' + pathText(s) + '" fill="' + s.fill + '"/>');
                break;
            case "text":
                out.push('<text' + attributes(s) + ' x="' + s.x + '" y="' + s.y + '" font-size="' + round(s.size) + '" fill="' + s.color + '"' +
                         (s.anchor ? ' text-anchor="' + s.anchor + '"' : "") + (s.weight ? ' font-weight="' + s.weight + '"' : "") + ">" +
                         escapeXML(s.text) + "</text>");
                break;
            }
        });
        out.push("</svg>");
        return out.join("");
    }

    function paint(drawing, context) {
        var font = MARKS.font || "DejaVu Sans";
        context.fillStyle = "#FFFFFF";
        context.fillRect(0, 0, drawing.width, drawing.height);
        drawing.steps.forEach(function (s) {
            context.save();
            switch (s.op) {
            case "line":
                context.beginPath();
                context.setLineDash(s.dash || []);
                context.strokeStyle = s.color;
                context.lineWidth = s.width;
                context.moveTo(s.x1, s.y1);
                context.lineTo(s.x2, s.y2);
                context.stroke();
                break;
            case "rect":
                context.fillStyle = s.fill;
                context.fillRect(s.x, s.y, s.w, s.h);
                break;
            case "circle":
                context.beginPath();
                context.arc(s.cx, s.cy, s.r, 0, 2 * Math.PI);
                context.fillStyle = s.fill;
                context.fill();
                if (s.stroke) { context.strokeStyle = s.stroke; context.lineWidth = s.width; context.stroke(); }
                break;
            case "polyline":
                context.beginPath();
                context.strokeStyle = s.color;
                context.lineWidth = s.width;
                context.lineJoin = "round";
                s.points.forEach(function (p, i) { if (i) context.lineTo(p[0], p[1]); else context.moveTo(p[0], p[1]); });
                context.stroke();
                break;
            case "path":
                context.beginPath();
                s.path.forEach(function (c) {
                    var p = [];
                    for (var i = 1; i < c.length; i += 2) p.push(s.x + c[i] * s.size, s.y + c[i + 1] * s.size);
                    if (c[0] === "M") context.moveTo(p[0], p[1]);
                    else if (c[0] === "L") context.lineTo(p[0], p[1]);
                    else if (c[0] === "C") context.bezierCurveTo(p[0], p[1], p[2], p[3], p[4], p[5]);
                    else if (c[0] === "Z") context.closePath();
                });
                context.fillStyle = s.fill;
                context.fill();
                break;
            case "text":
                context.font = (s.weight ? s.weight + " " : "") + round(s.size) + "px '" + font + "'";
                context.fillStyle = s.color;
                context.textAlign = s.anchor === "middle" ? "center" : s.anchor === "end" ? "right" : "left";
                context.textBaseline = "alphabetic";
                context.fillText(s.text, s.x, s.y);
                break;
            }
            context.restore();
        });
    }

    return { prepare: prepare, layout: layout, axisSteps: axisSteps, initialScroll: initialScroll, svg: svg, paint: paint };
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

    // The TTC chart: laid out for the page's width (the preview for its frame's shape) and
    // drawn at once; it sends no callback. A chart too long for the width is drawn wider and
    // scrolls sideways under a finger or a wheel, its labels at the left staying in place.
    var ttcModel = null, ttcDrawing = null, ttcDrag = null;
    var fitToFrame = typeof TTC_CHART_FIT !== "undefined" && TTC_CHART_FIT === true;
    function element(id) {
        var e = document.getElementById(id);
        if (!e) {
            e = document.createElement("div");
            e.id = id;
            document.body.appendChild(e);
        }
        return e;
    }
    function layoutTTC(fresh) {
        var s = size();
        var drawing = TTCChartTTC.layout(ttcModel, s.width, fitToFrame);
        if (fitToFrame && s.height > 0 && drawing.height > 0) {
            // The whole chart in the frame: laid out wider when the frame is flatter than the chart.
            var wanted = Math.min(s.width * 6, Math.max(s.width, s.width * drawing.height / s.height));
            if (Math.abs(wanted - drawing.width) >= 1) drawing = TTCChartTTC.layout(ttcModel, wanted, true);
        }
        ttcDrawing = drawing;
        chart.height = drawing.height;
        if (!hasDocument()) return;
        var holder = element("chart");
        var scrolls = !fitToFrame && drawing.width > s.width;
        holder.style.overflow = scrolls ? "hidden" : "";
        holder.style.width = scrolls ? s.width + "px" : "";
        holder.innerHTML = drawing.height > 0 ? TTCChartTTC.svg(drawing, fitToFrame ? s.width : 0, fitToFrame ? s.height : 0) : "";
        if (scrolls && fresh) holder.scrollLeft = TTCChartTTC.initialScroll(drawing, s.width);
        var axis = element("chart-axis");
        axis.style.cssText = "position: absolute; left: 0; top: 0; pointer-events: none;";
        axis.innerHTML = scrolls && drawing.height > 0
            ? TTCChartTTC.svg({ steps: TTCChartTTC.axisSteps(drawing), width: drawing.axis + 1, height: drawing.height }) : "";
        showScrollHints();
    }
    // An arrow at each side of the plot where more days lie: the chart scrolls.
    function showScrollHints() {
        var holder = document.getElementById("chart");
        var scrolls = !!(ttcDrawing && holder && holder.style.overflow === "hidden" && ttcDrawing.height > 0);
        var s = size(), at = scrolls ? holder.scrollLeft : 0, most = scrolls ? ttcDrawing.width - s.width : 0;
        [["chart-more-before", at > 0.5, ttcDrawing ? ttcDrawing.axis + 1 : 0, "\u2039"],
         ["chart-more-after", at < most - 0.5, s.width - 17, "\u203A"]].forEach(function (side) {
            var hint = element(side[0]);
            hint.textContent = side[3];
            hint.style.cssText = "position: absolute; width: 16px; height: 28px; line-height: 26px; text-align: center;" +
                " font: bold 22px sans-serif; color: #8E8E93; background: rgba(255,255,255,0.85); border-radius: 4px;" +
                " pointer-events: none; left: " + side[2] + "px; top: " + ((ttcDrawing ? ttcDrawing.plotMiddle : 0) - 14) + "px;" +
                " display: " + (scrolls && side[1] ? "block" : "none") + ";";
        });
    }
    function scrollTTC(left) {
        var holder = document.getElementById("chart");
        if (holder) holder.scrollLeft = left;
        showScrollHints();
    }
    // The nearest place where a whole day starts at the axis (one cycle scrolls by days).
    function wholeDayTTC(left) {
        var day = ttcDrawing ? ttcDrawing.dayWidth : 0;
        var most = ttcDrawing ? ttcDrawing.width - size().width : 0;
        if (!day || !(most > 0)) return left;
        var n = Math.min(Math.max(0, Math.round(left / day)), Math.floor(most / day + 1e-6));
        return Math.min(most, Math.round(n * day));
    }
    // A wheel moves whole days; what is left of its turn counts towards the next.
    var wheelRest = 0;
    function wheelTTC(delta) {
        var day = ttcDrawing.dayWidth;
        if (!day) return scrollTTC(chart.scrollLeft() + delta);
        wheelRest += delta;
        var days = wheelRest > 0 ? Math.floor(wheelRest / day) : Math.ceil(wheelRest / day);
        if (!days) return;
        wheelRest -= days * day;
        var at = wholeDayTTC(chart.scrollLeft()), to = wholeDayTTC(at + days * day);
        if (to === at) wheelRest = 0; // at an end
        scrollTTC(to);
    }
    function loadTTC(cycles, doc, options) {
        model = null;
        ttcModel = TTCChartTTC.prepare(cycles, doc, options, today);
        layoutTTC(true);
    }
    chart.scrollLeft = function () {
        var holder = hasDocument() && document.getElementById("chart");
        return holder ? holder.scrollLeft : 0;
    };
    // The pictures: one page, the whole chart at scale 1, painted from the same steps as the SVG
    // (an SVG made into a picture would decode too late for the caller's evaluation).
    TTCModule.get_chart_images_count = function () {
        return ttcDrawing && ttcDrawing.height > 0 && hasDocument() ? "1" : "0";
    };
    TTCModule.get_chart_image = function (index) {
        if (!ttcDrawing || ttcDrawing.height <= 0 || !hasDocument() || Number(index) !== 0) return "";
        var canvas = document.createElement("canvas");
        canvas.width = ttcDrawing.width;
        canvas.height = ttcDrawing.height;
        TTCChartTTC.paint(ttcDrawing, canvas.getContext("2d"));
        return canvas.toDataURL("image/png");
    };

    TTCModule.load_chart = function (cycles, doc, options) {
        var kind = options && options.kind;
        if (kind === "ttc") {
            loadTTC(cycles, doc, options);
            return;
        }
        ttcModel = null;
        ttcDrawing = null;
        if (hasDocument()) {
            var axis = document.getElementById("chart-axis");
            if (axis) axis.innerHTML = "";
            showScrollHints();
            element("chart").style.overflow = "";
            element("chart").style.width = "";
        }
        if (kind !== "weight" && kind !== "temp" && kind !== "symptoms" && kind !== "step") {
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
        document.addEventListener("pointerdown", function (e) {
            drag = { x: e.clientX, left: left };
            ttcDrag = ttcDrawing ? { x: e.clientX, left: chart.scrollLeft() } : null;
        });
        document.addEventListener("pointermove", function (e) {
            pan(e.clientX);
            if (ttcDrag) scrollTTC(ttcDrag.left - (e.clientX - ttcDrag.x));
        });
        document.addEventListener("pointerup", function (e) {
            pan(e.clientX);
            // The days follow the finger and come to rest on the nearest whole one.
            if (ttcDrag) scrollTTC(wholeDayTTC(ttcDrag.left - (e.clientX - ttcDrag.x)));
            drag = null;
            ttcDrag = null;
        });
        document.addEventListener("pointercancel", function () {
            if (ttcDrag) scrollTTC(wholeDayTTC(chart.scrollLeft()));
            drag = null;
            ttcDrag = null;
        });
        // A touchpad or a wheel on the desktop, tilted or upright: the page itself does not
        // scroll, so an upright turn moves the days too.
        document.addEventListener("wheel", function (e) {
            var holder = document.getElementById("chart");
            if (!ttcDrawing || !holder || holder.style.overflow !== "hidden") return;
            var unit = e.deltaMode === 1 ? ttcDrawing.dayWidth || 16 : e.deltaMode === 2 ? size().width - ttcDrawing.axis : 1;
            var delta = (Math.abs(e.deltaX) >= Math.abs(e.deltaY) ? e.deltaX : e.deltaY) * unit;
            if (!delta) return;
            e.preventDefault();
            wheelTTC(delta);
        }, { passive: false });
        window.addEventListener("resize", function () {
            if (model) { left = Math.min(left, TTCChart.maxLeft(model, size().width)); render(); }
            if (ttcModel) layoutTTC(false);
        });
    }
})();
