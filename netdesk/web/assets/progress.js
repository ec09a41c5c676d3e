// The bar of a screen's running job: filled from /progress/KIND every
// half second; when the job has ended the page is read again and shows
// its outcome.
(function () {
  'use strict';
  var bar = document.getElementById('job-progress');
  if (!bar) return;
  var text = document.getElementById('job-text');
  var url = '/progress/' + bar.getAttribute('data-job');
  function poll() {
    fetch(url, { credentials: 'same-origin', cache: 'no-store' }).then(function (r) { return r.json(); }).then(function (s) {
      if (s.total > 0) { bar.max = s.total; bar.value = s.done; text.textContent = s.done + ' из ' + s.total; }
      if (s.running) { setTimeout(poll, 500); } else { window.location.replace(window.location.pathname); }
    }, function () { setTimeout(poll, 2000); });
  }
  setTimeout(poll, 300);
})();
