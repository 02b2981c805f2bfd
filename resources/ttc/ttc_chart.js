// Chart pages: the drawing comes with the chart screens. Until then a chart loads its data and
// draws nothing, and its height is 0.
var chart = { height: 0 };

TTCModule.load_chart = function (cycles, doc, options) {
    chart.height = 0;
};
