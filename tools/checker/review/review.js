// The review site's search: a text, a word or a number ("205.87") in any
// catalog, from the index in search.js. The query comes from the page's
// address (?q=...), so that a result link lands on its row with it marked.
(function () {
  "use strict";
  var LIMIT = 200;
  var catalogs = window.TXC_CATALOGS || [], texts = window.TXC_TEXTS || [];

  function fold(s) { return s.toLowerCase(); }

  function search(query) {
    var q = query.trim(), hits = [];
    var number = /^(\d+)\.(\d+)$/.exec(q);
    if (number) {
      var g = +number[1], n = +number[2];
      for (var i = 0; i < texts.length; i++)
        if (texts[i][0] === g && texts[i][1] === n) hits.push(texts[i]);
      return hits;
    }
    var f = fold(q);
    if (!f) return hits;
    for (var j = 0; j < texts.length && hits.length < LIMIT; j++)
      if (fold(texts[j][3]).indexOf(f) >= 0) hits.push(texts[j]);
    return hits;
  }

  function page(g) { return "g" + g + ".html"; }

  function show(query, hits) {
    var box = document.getElementById("results");
    box.hidden = false;
    box.textContent = "";
    var head = document.createElement("p");
    head.id = "result-count";
    head.textContent = hits.length + (hits.length >= LIMIT ? "+" : "") + " result(s) for \u201c" + query + "\u201d";
    box.appendChild(head);
    var list = document.createElement("ol");
    hits.forEach(function (h) {
      var li = document.createElement("li");
      var a = document.createElement("a");
      a.className = "where";
      a.href = page(h[0]) + "?q=" + encodeURIComponent(query) + "#n" + h[1];
      a.textContent = catalogs[h[2]] + " " + h[0] + "." + h[1];
      li.appendChild(a);
      li.appendChild(document.createTextNode(" " + h[3]));
      list.appendChild(li);
    });
    box.appendChild(list);
  }

  // The hits on this page: their rows and cells are marked, the first in view.
  function mark(hits) {
    var here = location.pathname.split("/").pop(), first = null;
    hits.forEach(function (h) {
      if (page(h[0]) !== here) return;
      var row = document.getElementById("n" + h[1]);
      if (!row) return;
      row.classList.add("hit");
      var cell = row.querySelector('td[data-cat="' + catalogs[h[2]] + '"]');
      if (cell) cell.classList.add("hit");
      if (!first) first = row;
    });
    if (first && !location.hash) first.scrollIntoView({block: "center"});
  }

  var query = new URLSearchParams(location.search).get("q");
  if (query) {
    document.getElementById("q").value = query;
    var hits = search(query);
    show(query, hits);
    mark(hits);
  }
})();
