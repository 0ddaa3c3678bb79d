/*
 * Holds the style sheet and the two scripts of the report page as raw string literals, so the page
 * can carry them inline instead of loading them from elsewhere. They depend on the markup written
 * by the plot and table code: class names, element ids, the data-t and data-v attributes and the
 * order of the table columns must agree on both sides, and the compiler cannot check that. The
 * scripts report back through attributes on the body, which lets a program that loads the page see
 * whether they ran to the end.
 */
#include "report/page/page_assets.h"

namespace pairscreen {

// Must run before the other scripts on the page, because a listener misses errors raised before it
// was added. The count needs no starting value in the markup: a missing attribute reads as null,
// Number(null) is 0, and the first error sets 1. The text attribute holds only the latest message,
// while the count goes on growing. The body is looked up when an error arrives and not when the
// listener is added, so the script can stand in the head, where the body does not exist yet.
const char* const kErrorCatcherScript = R"JS(
window.addEventListener("error", function (event) {
  var body = document.body;
  body.setAttribute("data-js-errors", String(Number(body.getAttribute("data-js-errors")) + 1));
  body.setAttribute("data-js-error-text", String(event.message));
});
)JS";

// The nth-child rules tie the pair tables to their column order: column 25 is pinned to the right,
// and the no-chr, no-pos and no-alleles classes hide columns by number, so adding or moving a
// column means renumbering them. The pinned cells need an opaque background, or the cells
// scrolling beneath would show through, and their header needs the z-index to stay above the other
// headers. The tooltip ignores the pointer so that it cannot become the hover target itself. The
// map's max-width equals its viewBox width, so it is never enlarged.
const char* const kPageStyle = R"CSS(
:root { --ink: #1d2430; --muted: #5b6575; --line: #d5dae1; --panel: #ffffff; --back: #f3f5f8; }
* { box-sizing: border-box; }
body { margin: 0 auto; max-width: 1640px; padding: 20px 20px 40px; background: var(--back); color: var(--ink);
  font: 14px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif; }
h1 { font-size: 22px; margin: 0 0 14px; font-weight: 600; }
h1 .prefix { color: var(--muted); font-weight: 400; }
h2 { font-size: 16px; margin: 0 0 8px; font-weight: 600; }
section, .facts { background: var(--panel); border: 1px solid var(--line); border-radius: 6px;
  padding: 14px 16px; margin: 0 0 16px; }
.facts { display: flex; flex-wrap: wrap; align-items: flex-start; gap: 8px 40px; }
.facts table { border-collapse: collapse; }
.facts caption { text-align: left; font-weight: 600; padding-bottom: 4px; }
.facts th { text-align: left; font-weight: 400; color: var(--muted); padding: 1px 14px 1px 0; vertical-align: top;
  white-space: nowrap; }
.facts td { padding: 1px 0; vertical-align: top; font-variant-numeric: tabular-nums; }
.facts code { font-size: 12px; word-break: break-all; }
.row { display: flex; flex-wrap: wrap; gap: 16px; align-items: flex-start; }
.row > section { flex: 1 1 520px; margin-bottom: 0; }
.row { margin-bottom: 16px; }
svg.plot { display: block; width: 100%; height: auto; font-size: 12px; }
#qq, #qq-interaction { max-width: 560px; }
#interaction-test { flex: 0 1 640px; }
#interaction-map { max-width: 712px; }
.axis, .tick-mark { stroke: #4a5260; stroke-width: 1; }
.grid { stroke: #e7eaef; stroke-width: 1; }
.frame { fill: none; stroke: #c9ced6; }
.tick { fill: #3c4452; }
.axis-title { fill: var(--ink); font-size: 13px; }
.legend { fill: var(--ink); }
.empty-note { fill: var(--muted); font-size: 15px; }
.snp.c0 { fill: #2f5d9e; }
.snp.c1 { fill: #e08a2c; }
.snp:hover, .pair-point:hover { stroke: #000; stroke-width: 1.5; }
.threshold { stroke: #c0392b; stroke-width: 1.2; stroke-dasharray: 6 4; }
.threshold-label { fill: #c0392b; font-size: 11px; }
.qq-sample { fill: #7f8c9d; }
.qq-tail { fill: #c0392b; }
.null-line { stroke: #222; stroke-width: 1; stroke-dasharray: 4 3; }
.diagonal { stroke: #b5bcc6; stroke-width: 1; stroke-dasharray: 3 3; }
.pair-point { stroke: rgba(0, 0, 0, 0.35); stroke-width: 0.5; }
.caption { color: var(--muted); margin: 6px 0 0; font-size: 13px; }
.lambdas { margin-top: 6px; }
.lambda { margin: 2px 0; font-size: 15px; }
.lambda .basis { color: var(--muted); font-size: 13px; }
.warning { margin: 6px 0; padding: 6px 10px; background: #fff4e0; border-left: 4px solid #e08a2c; }
.table-scroll { overflow-x: auto; max-height: 640px; overflow-y: auto; border: 1px solid var(--line); }
table.pairs { border-collapse: collapse; font-size: 12px; font-variant-numeric: tabular-nums; white-space: nowrap; }
table.pairs th { position: sticky; top: 0; background: #e9edf2; cursor: pointer; user-select: none;
  padding: 4px 5px; text-align: left; vertical-align: bottom; white-space: normal; line-height: 1.25;
  border-bottom: 1px solid var(--line); }
table.pairs th:hover { background: #dde3ea; }
table.pairs th.sorted-up::after { content: " \25B2"; font-size: 9px; }
table.pairs th.sorted-down::after { content: " \25BC"; font-size: 9px; }
table.pairs td { padding: 3px 5px; border-bottom: 1px solid #eef0f3; }
/* P_FULL stays in sight when a narrow window scrolls the table sideways. */
table.pairs :is(th, td):nth-child(25) { position: sticky; right: 0; box-shadow: inset 1px 0 0 var(--line); }
table.pairs td:nth-child(25) { background: var(--panel); }
table.pairs th:nth-child(25) { z-index: 1; }
table.pairs.no-chr :is(th, td):is(:nth-child(1), :nth-child(6)) { display: none; }
table.pairs.no-pos :is(th, td):is(:nth-child(3), :nth-child(8)) { display: none; }
table.pairs.no-alleles :is(th, td):is(:nth-child(4), :nth-child(5), :nth-child(9), :nth-child(10)) { display: none; }
table.pairs td.num { text-align: right; }
table.pairs tbody tr:hover { background: #f4f8ff; }
#tooltip { position: fixed; z-index: 10; pointer-events: none; background: rgba(20, 24, 32, 0.93); color: #fff;
  padding: 6px 9px; border-radius: 4px; font-size: 12px; white-space: pre-line; max-width: 420px; }
footer { color: var(--muted); font-size: 12px; }
)CSS";

// Has to run after the tooltip and the tables are in the document, since it looks them up at once.
// Sorting moves the existing rows, and ties keep their current order, so sorting by one column and
// then another orders by both. NaN returns before the sign is flipped and stays last in both
// directions. Columns count from 0: #sort=-24 sorts the 25th descending. A first click stores "3"
// and sorts upwards, a second finds "3", sorts downwards and stores "-3", and a third goes up
// again. data-ready is set last, so an uncaught error leaves it unset.
const char* const kPageScript = R"JS(
(function () {
  "use strict";
  var tip = document.getElementById("tooltip");
  document.addEventListener("mouseover", function (event) {
    var text = event.target.getAttribute ? event.target.getAttribute("data-t") : null;
    if (text === null) { tip.hidden = true; return; }
    tip.textContent = text;
    tip.hidden = false;
  });
  document.addEventListener("mousemove", function (event) {
    if (tip.hidden) return;
    var x = event.clientX + 14, y = event.clientY + 14;
    if (x + tip.offsetWidth > window.innerWidth - 4) x = event.clientX - tip.offsetWidth - 14;
    if (y + tip.offsetHeight > window.innerHeight - 4) y = event.clientY - tip.offsetHeight - 14;
    tip.style.left = Math.max(0, x) + "px";
    tip.style.top = Math.max(0, y) + "px";
  });

  // Numbers by value with NaN always last, text in natural order; ties keep their order.
  function compare(a, b, descending) {
    var order;
    if (a.number !== null && b.number !== null) {
      var aMissing = isNaN(a.number), bMissing = isNaN(b.number);
      if (aMissing || bMissing) return aMissing === bMissing ? a.index - b.index : (aMissing ? 1 : -1);
      order = a.number - b.number;
    } else {
      order = a.text.localeCompare(b.text, undefined, { numeric: true });
    }
    return (descending ? -order : order) || a.index - b.index;
  }
  function keyOf(row, column, index) {
    var cell = row.cells[column];
    var value = cell.getAttribute("data-v");
    return { row: row, index: index, text: cell.textContent, number: value === null ? null : Number(value) };
  }
  // Each pair table sorts by the column whose header is clicked; the top table also by
  // the page address's #sort=COLUMN (#sort=-COLUMN descending).
  function makeSortable(table, byAddress) {
    function sortBy(column, descending) {
      var body = table.tBodies[0];
      var keys = Array.prototype.map.call(body.rows, function (row, index) { return keyOf(row, column, index); });
      keys.sort(function (a, b) { return compare(a, b, descending); });
      keys.forEach(function (key) { body.appendChild(key.row); });
      Array.prototype.forEach.call(table.tHead.rows[0].cells, function (th, index) {
        th.classList.toggle("sorted-up", index === column && !descending);
        th.classList.toggle("sorted-down", index === column && descending);
      });
      table.setAttribute("data-sorted", (descending ? "-" : "") + column);
    }
    Array.prototype.forEach.call(table.tHead.rows[0].cells, function (th, column) {
      th.addEventListener("click", function () {
        sortBy(column, table.getAttribute("data-sorted") === String(column));
      });
    });
    var request = byAddress ? /^#sort=(-?)(\d+)$/.exec(window.location.hash) : null;
    if (request && Number(request[2]) < table.tHead.rows[0].cells.length) sortBy(Number(request[2]), request[1] === "-");
  }
  var topTable = document.getElementById("top-table");
  if (topTable) makeSortable(topTable, true);
  var interactionTable = document.getElementById("interaction-table");
  if (interactionTable) makeSortable(interactionTable, false);
  document.body.setAttribute("data-ready", "1");
})();
)JS";

}  // namespace pairscreen
