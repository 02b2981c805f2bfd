// The TTC module: finds each cycle's ovulation and temperature coverline from the data document
// the app sends, and answers with ovulation rows as JSON text.
//
// It runs in a page without a document: it must not touch `document` or `window`.
var TTCModule = (function () {
    "use strict";

    // What the module needs of the TTC method registry ("TTCMethods"): the settings key of each
    // method's switch and the indexes of its "values" list that mark the sign. Keep this table in
    // step with the registry resource; it is the only place the module names them.
    var TTC_METHODS = {
        opk: { key: "OPKTTCMethodKey", signValues: [2] },      // "ttc_opk": positive test
        fm: { key: "FMTTCMethodKey", signValues: [3] },        // "ttc_fm": peak reading
        fern: { key: "FernTTCMethodKey", signValues: [2] },    // "ttc_ferning": full ferning
        ovw: { key: "OVWTTCMethodKey", signValues: [6, 7] }    // "ttc_ovw": the watch reports ovulation
    };

    // The chart's bottom rows: every method but BBT in registry order, the note member it reads
    // and the code written for each stored value (the list index); "mark" rows draw a mark for
    // any value above 0. The cervix row writes three codes a day.
    var TTC_SIGN_ROWS = [
        { id: "cm", key: "CMTTCMethodKey", label: "CM", field: "cm", codes: ["", "D", "S", "C", "W", "E"] },
        { id: "opk", key: TTC_METHODS.opk.key, label: "OPK", field: "ttc_opk", codes: ["", "-", "+"] },
        { id: "fm", key: TTC_METHODS.fm.key, label: "FM", field: "ttc_fm", codes: ["", "L", "H", "P"] },
        { id: "fern", key: TTC_METHODS.fern.key, label: "Fern", field: "ttc_ferning", codes: ["", "P", "F"] },
        { id: "ovw", key: TTC_METHODS.ovw.key, label: "OVW", field: "ttc_ovw", codes: ["", "L", "FD", "FD", "FD", "FD", "O", "O"] },
        { id: "co", key: "COTTCMethodKey", label: "Cervix", parts: [
            { field: "co_position", codes: ["", "L", "M", "H"] },
            { field: "co_texture", codes: ["", "F", "M", "S"] },
            { field: "co_opening", codes: ["", "C", "M", "O"] }] },
        { id: "ai", key: "AITTCMethodKey", label: "AI", field: "ttc_artiinsem", mark: "ai" },
        { id: "iui", key: "IUITTCMethodKey", label: "IUI", field: "ttc_intrainsem", mark: "ai" },
        { id: "iv", key: "IVTTCMethodKey", label: "IVF", field: "ttc_vitro", mark: "ai" }
    ];
    // The rows around them: intimacy first, the pregnancy test last.
    var TTC_SEX_ROW = { id: "sex", label: "Sex", field: "intimate", mark: "sex" };
    var TTC_PREGNANCY_ROW = { id: "preg", label: "Preg", field: "pregnancy_test", codes: ["", "-", "+"] };

    // "ov_temp_type" codes. They are stored and travel in backups: never renumber them.
    var TEMP_NONE = 0;
    var TEMP_REGULAR = 1;          // three higher readings, the third at least 0.2 °C above
    var TEMP_FIRST_EXCEPTION = 2;  // the third less than 0.2 °C above, a fourth above the line
    var TEMP_SECOND_EXCEPTION = 3; // one of the three fell to the line; the next is 0.2 °C above

    var PERIOD_START = 0;
    var PERIOD_OVULATION = 4;

    // Temperatures are compared in steps of 0.05 °C, as whole numbers, so that a reading exactly
    // 0.2 °C above the line counts as 0.2 and not as a hair less.
    var STEPS_PER_DEGREE = 20;
    var CONFIRMING_RISE = 4; // 0.2 °C
    var READINGS_BEFORE = 6;

    function isObject(value) {
        return value !== null && typeof value === "object" && !Array.isArray(value);
    }

    // Numbers arrive as numbers or as decimal texts.
    function toNumber(value) {
        if (typeof value === "number") return isFinite(value) ? value : 0;
        if (typeof value === "boolean") return value ? 1 : 0;
        if (typeof value === "string" && /^\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?\s*$/.test(value)) {
            var n = Number(value);
            return isFinite(n) ? n : 0;
        }
        return 0;
    }

    function toInt(value) {
        return Math.trunc(toNumber(value));
    }

    function isSwitchedOn(settings, key) {
        var value = settings[key];
        if (typeof value === "string") {
            var text = value.trim().toLowerCase();
            if (text === "true" || text === "yes") return true;
        }
        return toNumber(value) !== 0;
    }

    function isDayKey(key) {
        return Number.isInteger(key) && key >= 10000101 && key <= 99991231;
    }

    function addDays(dayKey, days) {
        var year = Math.floor(dayKey / 10000);
        var month = Math.floor(dayKey / 100) % 100;
        var day = dayKey % 100;
        var date = new Date(Date.UTC(year, month - 1, day + days));
        return date.getUTCFullYear() * 10000 + (date.getUTCMonth() + 1) * 100 + date.getUTCDate();
    }

    function emptyRow(cycle) {
        return {
            cycle: cycle,
            ov_master: 0,
            ov_manual: 0,
            ov_temp: 0,
            ov_temp_type: TEMP_NONE,
            ov_temp_manual: 0,
            ov_opk: 0,
            ov_fm: 0,
            ov_ferning: 0,
            ov_watch: 0,
            ov_temp_coverline: 0,
            ov_temp_manual_coverline: 0
        };
    }

    // Recorded ovulation, else the user's crosshairs, else the temperature shift, else the
    // tests, the monitor, the watch and ferning.
    function masterOvulation(row) {
        return row.ov_manual || row.ov_temp_manual || row.ov_temp || row.ov_opk || row.ov_fm ||
            row.ov_watch || row.ov_ferning || 0;
    }

    function answer(status, rows) {
        return JSON.stringify({ status: status, ovulations: rows });
    }

    // The "three over six" rule on the cycle's notes (in day order).
    function temperatureShift(notes) {
        return scanShift(notes).shift;
    }

    // The confirmed shift, and the first higher reading whose confirming readings have not all
    // been taken yet (a suspected shift), each with its ovulation day and coverline.
    function scanShift(notes) {
        var readings = [];
        notes.forEach(function (note) {
            if (toInt(note.temp_disregarded) !== 0) return;
            var temp = toNumber(note.temp);
            if (!(temp > 0)) return;
            readings.push({ day: note.yyyymmdd, steps: Math.round(temp * STEPS_PER_DEGREE) });
        });
        var pending = null;
        for (var i = READINGS_BEFORE; i < readings.length; i++) {
            var line = -Infinity;
            for (var j = i - READINGS_BEFORE; j < i; j++) line = Math.max(line, readings[j].steps);
            if (readings[i].steps <= line) continue;
            var type = confirmation(readings, i, line);
            var found = { day: addDays(readings[i].day, -1), type: type, coverline: line / STEPS_PER_DEGREE };
            if (type !== TEMP_NONE) return { shift: found, pending: null };
            if (!pending && awaitsReadings(readings, i, line)) pending = found;
        }
        return { shift: null, pending: pending };
    }

    // Whether a later reading could still confirm the rise at `first`.
    function awaitsReadings(readings, first, line) {
        var second = readings[first + 1], third = readings[first + 2], next = readings[first + 3];
        if (!second || !third) return true;
        var secondAbove = second.steps > line, thirdAbove = third.steps > line;
        if (secondAbove && thirdAbove) return !next;
        return secondAbove !== thirdAbove && !next;
    }

    // How the readings after the first higher one at `first` confirm a shift over `line`.
    function confirmation(readings, first, line) {
        var second = readings[first + 1], third = readings[first + 2], next = readings[first + 3];
        if (!second || !third) return TEMP_NONE;
        var secondAbove = second.steps > line, thirdAbove = third.steps > line;
        if (secondAbove && thirdAbove) {
            if (third.steps >= line + CONFIRMING_RISE) return TEMP_REGULAR;
            if (next && next.steps > line) return TEMP_FIRST_EXCEPTION;
            return TEMP_NONE;
        }
        // One of the three fell to or below the line: it does not count, and the reading after
        // the three must rise the full step (only one exception per shift).
        if (secondAbove !== thirdAbove && next && next.steps >= line + CONFIRMING_RISE) return TEMP_SECOND_EXCEPTION;
        return TEMP_NONE;
    }

    // The first note of the cycle whose value for `field` marks the method's sign.
    function firstSignDay(notes, settings, method, field) {
        if (!isSwitchedOn(settings, method.key)) return 0;
        for (var i = 0; i < notes.length; i++) {
            if (method.signValues.indexOf(toInt(notes[i][field])) >= 0) return notes[i].yyyymmdd;
        }
        return 0;
    }

    // The document's parts in the forms the computation uses.
    function readDocument(doc) {
        var settings = isObject(doc.settings) ? doc.settings : {};
        var notes = (Array.isArray(doc.notes) ? doc.notes : []).filter(isObject).map(function (note) {
            var copy = Object.assign({}, note);
            copy.yyyymmdd = toInt(note.yyyymmdd);
            return copy;
        }).filter(function (note) {
            return isDayKey(note.yyyymmdd);
        });
        // They do not arrive in day order.
        notes.sort(function (a, b) { return a.yyyymmdd - b.yyyymmdd; });

        var periods = (Array.isArray(doc.periods) ? doc.periods : []).filter(isObject).map(function (period) {
            return { day: toInt(period.yyyymmdd), type: toInt(period.period_type) };
        }).filter(function (period) {
            return isDayKey(period.day);
        });
        periods.sort(function (a, b) { return a.day - b.day; });
        // In day order, each day once: a repeated day follows its first.
        var starts = [];
        periods.forEach(function (period) {
            if (period.type === PERIOD_START && starts[starts.length - 1] !== period.day) starts.push(period.day);
        });

        // The user's crosshairs of each cycle, from its first stored row.
        var crosshairs = {};
        (Array.isArray(doc.ovulations) ? doc.ovulations : []).filter(isObject).forEach(function (row) {
            var cycle = toInt(row.cycle);
            if (!isDayKey(cycle) || crosshairs.hasOwnProperty(cycle)) return;
            crosshairs[cycle] = {
                day: toInt(row.ov_temp_manual),
                coverline: toNumber(row.ov_temp_manual_coverline)
            };
        });
        return { settings: settings, notes: notes, periods: periods, starts: starts, crosshairs: crosshairs };
    }

    // The first index of the sorted `list` whose day (read by `dayOf`) is not below `day`.
    function firstOnOrAfter(list, day, dayOf) {
        var low = 0, high = list.length;
        while (low < high) {
            var middle = (low + high) >>> 1;
            if (dayOf(list[middle]) < day) low = middle + 1;
            else high = middle;
        }
        return low;
    }

    function noteDay(note) { return note.yyyymmdd; }
    function periodDay(period) { return period.day; }
    function sameDay(day) { return day; }

    // A cycle runs from its day up to the next start; its notes and events are found by halving
    // the sorted lists, so that a history of many cycles costs each cycle its own days only.
    function cycleRow(cycle, data) {
        var next = firstOnOrAfter(data.starts, cycle + 1, sameDay);
        var end = next < data.starts.length ? data.starts[next] : Infinity;
        var notes = data.notes.slice(firstOnOrAfter(data.notes, cycle, noteDay),
                                     end === Infinity ? data.notes.length : firstOnOrAfter(data.notes, end, noteDay));
        var row = emptyRow(cycle);

        var shift = temperatureShift(notes);
        if (shift) {
            row.ov_temp = shift.day;
            row.ov_temp_type = shift.type;
            row.ov_temp_coverline = shift.coverline;
        }

        var opk = firstSignDay(notes, data.settings, TTC_METHODS.opk, "ttc_opk");
        if (opk) row.ov_opk = addDays(opk, 1);
        var fm = firstSignDay(notes, data.settings, TTC_METHODS.fm, "ttc_fm");
        if (fm) row.ov_fm = addDays(fm, 1);
        row.ov_ferning = firstSignDay(notes, data.settings, TTC_METHODS.fern, "ttc_ferning");
        row.ov_watch = firstSignDay(notes, data.settings, TTC_METHODS.ovw, "ttc_ovw");

        for (var i = firstOnOrAfter(data.periods, cycle, periodDay); i < data.periods.length; i++) {
            var period = data.periods[i];
            if (period.day >= end) break;
            if (period.type === PERIOD_OVULATION) {
                row.ov_manual = period.day;
                break;
            }
        }

        var moved = data.crosshairs[cycle];
        if (moved) {
            row.ov_temp_manual = moved.day;
            row.ov_temp_manual_coverline = moved.coverline;
        }
        row.ov_master = masterOvulation(row);
        return row;
    }

    // get_ovulations(cycles, document, options): one row per requested cycle (status 1), or
    // with options "all" one row per period start replacing every stored row (status 2).
    function get_ovulations(cycles, doc, options) {
        if (!isObject(doc)) return answer(0, []);
        options = isObject(options) ? options : {};
        var data = readDocument(doc);
        if (isSwitchedOn(options, "all")) {
            return answer(2, data.starts.map(function (start) { return cycleRow(start, data); }));
        }
        if (!Array.isArray(cycles)) return answer(0, []);
        var wanted = [], seen = {};
        cycles.forEach(function (value) {
            var cycle = toInt(value);
            if (!isDayKey(cycle) || seen.hasOwnProperty(cycle)) return;
            seen[cycle] = true;
            wanted.push(cycle);
        });
        return answer(1, wanted.map(function (cycle) { return cycleRow(cycle, data); }));
    }

    // get_ovulation_with_coverline(row, coverline, day, options): the user moved the crosshairs
    // of the row's cycle to `day` and `coverline`; a day of 0 takes them away.
    function get_ovulation_with_coverline(stored, coverline, day, options) {
        if (!isObject(stored)) return answer(0, []);
        var cycle = toInt(stored.cycle);
        if (!isDayKey(cycle)) return answer(0, []);
        var row = emptyRow(cycle);
        Object.keys(row).forEach(function (name) {
            if (name === "cycle") return;
            var coverlineMember = name === "ov_temp_coverline" || name === "ov_temp_manual_coverline";
            row[name] = coverlineMember ? toNumber(stored[name]) : toInt(stored[name]);
        });
        var movedDay = toInt(day);
        if (isDayKey(movedDay)) {
            row.ov_temp_manual = movedDay;
            row.ov_temp_manual_coverline = Math.max(0, toNumber(coverline));
        } else {
            row.ov_temp_manual = 0;
            row.ov_temp_manual_coverline = 0;
        }
        row.ov_master = masterOvulation(row);
        return answer(1, [row]);
    }

    // The chart pages replace these with their own pictures.
    function get_chart_images_count(options) {
        return "0";
    }

    function get_chart_image(index, options) {
        return "";
    }

    // suspected_shift(notes): the first higher reading still waiting for its confirming
    // readings, as { day, coverline } (°C), or null; notes in any order. Nothing is stored.
    function suspected_shift(notes) {
        var data = readDocument({ notes: notes });
        var found = scanShift(data.notes);
        return found.shift ? null : found.pending && { day: found.pending.day, coverline: found.pending.coverline };
    }

    return {
        get_ovulations: get_ovulations,
        get_ovulation_with_coverline: get_ovulation_with_coverline,
        get_chart_images_count: get_chart_images_count,
        get_chart_image: get_chart_image,
        suspected_shift: suspected_shift,
        sign_rows: TTC_SIGN_ROWS,
        sex_row: TTC_SEX_ROW,
        pregnancy_row: TTC_PREGNANCY_ROW,
        is_switched_on: isSwitchedOn
    };
})();
