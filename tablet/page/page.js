// The questionnaire on a device of the clinic's. Answers go to Kelvra one at a time, in order; those not
// yet taken stay in memory (never in the browser's storage) and are sent again until they are.
(function () {
  'use strict';
  var base = location.pathname.replace(/\/+$/, '');
  var total = 0, items = [], answers = [], current = 0, shownAt = 0, spent = {};
  var queue = [], sending = false, seq = 0, finishing = false;
  var run = (function () {
    var b = new Uint8Array(12), s = '';
    crypto.getRandomValues(b);
    for (var i = 0; i < b.length; i++) s += ('0' + b[i].toString(16)).slice(-2);
    return s;
  })();

  function $(id) { return document.getElementById(id); }
  function show(id) {
    ['loading', 'intro', 'question', 'review', 'done', 'gone'].forEach(function (s) { $(s).hidden = s !== id; });
    $('progress').hidden = id !== 'question';
    window.scrollTo(0, 0);
  }
  function offline(on) { $('offline').hidden = !on; }
  function gone() { queue = []; show('gone'); }

  function request(path, body) {
    var ctl = new AbortController();
    var timer = setTimeout(function () { ctl.abort(); }, 10000);
    var init = { cache: 'no-store', credentials: 'omit', signal: ctl.signal };
    if (body) { init.method = 'POST'; init.body = new URLSearchParams(body); }
    return fetch(base + path, init).finally(function () { clearTimeout(timer); });
  }

  function load() {
    request('/state').then(function (r) {
      if (r.status === 404 || r.status === 410) { gone(); return null; }
      if (!r.ok) throw new Error(r.status);
      return r.json();
    }).then(function (d) {
      if (!d) return;
      offline(false);
      start(d);
    }).catch(function () { offline(true); setTimeout(load, 2000); });
  }

  function start(d) {
    $('clinic').textContent = d.clinic || '';
    $('instruction').textContent = d.instruction || '';
    items = d.items; total = items.length;
    answers = d.answers.split('');
    var box = $('options');
    box.textContent = '';
    d.captions.forEach(function (c) {
      var b = document.createElement('button');
      b.type = 'button'; b.textContent = c[1]; b.dataset.value = String(c[0]);
      b.addEventListener('click', function () { choose(c[0]); });
      box.appendChild(b);
    });
    var first = answers.indexOf('-') + 1;
    if (first === 1 && answers.every(function (a) { return a === '-'; })) { show('intro'); return; }
    if (first === 0) { review(); return; }
    go(first);
  }

  // The time on the item shown so far, kept until it is answered.
  function leave() {
    if (current > 0 && shownAt > 0) spent[current] = (spent[current] || 0) + (Date.now() - shownAt);
    shownAt = 0;
  }

  function go(n) {
    leave();
    current = n;
    show('question');
    $('number').textContent = 'پرسش ' + n;
    $('progress').textContent = n + ' / ' + total;
    $('text').textContent = items[n - 1];
    var chosen = answers[n - 1];
    Array.prototype.forEach.call($('options').children, function (b) {
      var on = b.dataset.value === chosen;
      b.classList.toggle('chosen', on);
      b.setAttribute('aria-pressed', on ? 'true' : 'false');
    });
    shownAt = Date.now();
  }

  function choose(value) {
    var n = current;
    leave();
    var ms = spent[n] || 0;
    spent[n] = 0;
    answers[n - 1] = String(value);
    queue.push({ item: n, value: value, ms: ms, run: run, seq: ++seq });
    pump();
    if (n < total) go(n + 1); else review();
  }

  function pump() {
    if (sending || queue.length === 0) { if (!sending && finishing) finish(); return; }
    sending = true;
    var a = queue[0];
    request('/answer', { item: a.item, value: a.value, ms: a.ms, run: a.run, seq: a.seq }).then(function (r) {
      sending = false;
      if (r.status === 404 || r.status === 410) { gone(); return; }
      // Refused as it stands: sending it again would change nothing.
      if (r.ok || r.status === 400) { queue.shift(); offline(false); pump(); return; }
      throw new Error(r.status);
    }).catch(function () {
      sending = false;
      offline(true);
      setTimeout(pump, 1500);
    });
  }

  function review() {
    leave();
    current = 0;
    show('review');
    var missing = [];
    for (var i = 0; i < total; i++) if (answers[i] === '-') missing.push(i + 1);
    $('missing-note').textContent = missing.length
      ? 'به ' + missing.length + ' پرسش پاسخ نداده ايد؛ با زدن شماره هر يک (در پايين) به آن برمي گرديد، يا آزمون را همين جا پايان دهيد.'
      : 'به همه پرسش ها پاسخ داده ايد. اگر مي خواهيد، با «قبلي» پاسخ ها را دوباره ببينيد؛ وگرنه «پايان آزمون» را بزنيد.';
    var box = $('missing');
    box.textContent = '';
    missing.forEach(function (n) {
      var b = document.createElement('button');
      b.type = 'button'; b.textContent = String(n);
      b.addEventListener('click', function () { go(n); });
      box.appendChild(b);
    });
  }

  function finish() {
    finishing = true;
    $('sending').hidden = queue.length === 0 && !sending;
    if (queue.length > 0 || sending) return; // pump() comes back here once all is sent
    $('finish').disabled = true;
    request('/finish', { run: run }).then(function (r) {
      if (r.status === 404 || r.status === 410) { gone(); return; }
      if (!r.ok) throw new Error(r.status);
      finishing = false;
      show('done');
    }).catch(function () {
      $('finish').disabled = false;
      offline(true);
      setTimeout(finish, 1500);
    });
  }

  $('start').addEventListener('click', function () { go(1); });
  $('back').addEventListener('click', function () { if (current > 1) go(current - 1); });
  $('next').addEventListener('click', function () { if (current < total) go(current + 1); else review(); });
  $('finish').addEventListener('click', finish);
  // Leaving with answers unsent asks first.
  window.addEventListener('beforeunload', function (e) {
    if (queue.length > 0) { e.preventDefault(); e.returnValue = ''; }
  });
  load();
})();
