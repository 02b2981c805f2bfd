// The look of the TTC chart's marks. The chart page draws with it and the chart key's picture
// program reads the same object (the JSON text of the assignment, up to the last ";"), so a
// key picture always shows a mark as the page draws it. Keep it plain JSON.
var TTC_CHART_MARKS = {
    "font": "DejaVu Sans",
    "curve": { "color": "#E0607E", "width": 2 },
    "reading": { "color": "#C2405E", "radius": 3 },
    "disregarded": { "color": "#8E8E93", "radius": 3.5, "width": 1.5 },
    "crosshairs": { "color": "#2F6FBF", "width": 1.5, "dash": [] },
    "suspected": { "color": "#2F6FBF", "width": 1.5, "dash": [2, 3] },
    "moved": { "color": "#9B3FB5", "width": 2, "dash": [7, 3] },
    "period": { "color": "#F6C1CD" },
    "fertile": { "color": "#CFEAF7" },
    "sex": { "color": "#E0607E", "size": 9,
             "path": [["M", 0, 0.42], ["C", -0.62, 0.02, -0.46, -0.56, 0, -0.2], ["C", 0.46, -0.56, 0.62, 0.02, 0, 0.42], ["Z"]] },
    "ai": { "color": "#7A5AC8", "size": 9,
            "path": [["M", 0, -0.5], ["L", 0.5, 0], ["L", 0, 0.5], ["L", -0.5, 0], ["Z"]] },
    "sign": { "color": "#333333", "size": 9 },
    "compare": ["#009BDD", "#FF8000"],
    "grid": "#E6E6E6",
    "axis": "#8E8E93",
    "text": "#555555"
};
