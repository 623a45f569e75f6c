// SPDX-License-Identifier: MIT
// The page's board: the fastest runs of the chosen track on a zorvane-board, each one a
// ghost to race. The board's address is the page option ?board=URL, remembered for later
// visits (?board= with nothing after it forgets it). The game tells this glue the chosen
// track through Module.zvBoardShow whenever it lists the tracks, and takes a run's record
// through Module.zvTakeGhost, the path of a dropped file: the player's own record stays
// theirs. What the board sends is data from elsewhere: read up to a bound, checked field
// by field and shown as text only. A board that cannot be reached is said once, and the
// game never waits for it.
(function () {
  'use strict';
  var SHOWN = 10;                // runs listed
  var MAX_LIST = 64 * 1024;      // bytes of a board's list
  var MAX_RECORD = 1024 * 1024;  // bytes of a record, the game's own bound for a record file
  var WAIT_MS = 8000;            // a board that has not answered by then is unreachable
  var AGAIN_MS = 10000;          // the same track's title shown again sooner asks nothing
  var NOTE = 'zorvane.board';    // beside the page's other notes

  var board = null;              // the board's address, without a trailing slash
  var asked = {track: '', at: 0};
  var asking = 0;                // the latest list asked for; older answers are dropped
  var fetching = false;          // a run's record is on its way
  var told = false;              // "cannot be reached" has been said on this visit

  function byId(id) { return document.getElementById(id); }

  // Text from the board as the page shows it: no control or direction characters, and
  // no longer than max characters.
  function clean(value, max) {
    if (typeof value !== 'string') return '';
    var text = value.replace(/[\u0000-\u001f\u007f-\u009f\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, '');
    var chars = Array.from(text);
    return chars.length > max ? chars.slice(0, max - 1).join('') + '\u2026' : text;
  }

  // A board's address as a player gives it: http or https, no user name or password in
  // it; its query and fragment are not part of it.
  function address(text) {
    if (typeof text !== 'string' || !text || text.length > 256) return null;
    var url;
    try { url = new URL(text); } catch (e) { return null; }
    if ((url.protocol !== 'http:' && url.protocol !== 'https:') || url.username || url.password) return null;
    return url.origin + url.pathname.replace(/\/+$/, '');
  }

  function readNote() {
    try { return window.localStorage.getItem(NOTE); } catch (e) { return null; }
  }

  function writeNote(value) {
    try {
      if (value) window.localStorage.setItem(NOTE, value);
      else window.localStorage.removeItem(NOTE);
    } catch (e) {}
  }

  // As the game says things: in the bar's message, in place of the touch help.
  function say(text) {
    byId('help').textContent = '';
    byId('message').textContent = text;
  }

  function status(text) { byId('board-note').textContent = text; }

  // Up to limit bytes of a response's body; a longer one is cut off and refused.
  function readUpTo(response, limit) {
    var declared = Number(response.headers.get('Content-Length'));
    if (declared > limit) return Promise.reject(new RangeError('its answer is larger than ' + limit + ' bytes'));
    if (!response.body || !response.body.getReader) {
      return response.arrayBuffer().then(function (buffer) {
        if (buffer.byteLength > limit) throw new RangeError('its answer is larger than ' + limit + ' bytes');
        return new Uint8Array(buffer);
      });
    }
    var reader = response.body.getReader(), parts = [], size = 0;
    function next() {
      return reader.read().then(function (chunk) {
        if (chunk.done) {
          var bytes = new Uint8Array(size), at = 0;
          parts.forEach(function (part) { bytes.set(part, at); at += part.length; });
          return bytes;
        }
        size += chunk.value.length;
        if (size > limit) {
          reader.cancel();
          throw new RangeError('its answer is larger than ' + limit + ' bytes');
        }
        parts.push(chunk.value);
        return next();
      });
    }
    return next();
  }

  // A board's answer: {ok, status, bytes, track}; rejected when nothing (or too much)
  // came back in time. No cookies go with it, nor the page's address.
  function ask(path, limit) {
    var control = window.AbortController ? new AbortController() : null;
    var timer = setTimeout(function () { if (control) control.abort(); }, WAIT_MS);
    return fetch(board + path, {signal: control ? control.signal : undefined, credentials: 'omit',
                                cache: 'no-store', referrerPolicy: 'no-referrer'})
      .then(function (response) {
        return readUpTo(response, limit).then(function (bytes) {
          return {ok: response.ok, status: response.status, bytes: bytes,
                  track: response.headers.get('X-Zorvane-Track')};
        });
      })
      .finally(function () { clearTimeout(timer); });
  }

  function json(bytes) {
    return JSON.parse(new TextDecoder('utf-8', {fatal: true}).decode(bytes));
  }

  // Why the board refused, in its own words where it gave some.
  function refusal(answer) {
    var reason = '';
    try { reason = clean(json(answer.bytes).error, 120); } catch (e) {}
    return 'the board refused (HTTP ' + answer.status + (reason ? ': ' + reason : '') + ')';
  }

  function unreachable(error) {
    status('unreachable');
    if (told) return;
    told = true;
    var why = error instanceof RangeError ? ' (' + error.message + ')' : '';
    say('The board ' + board + ' cannot be reached' + why + '; the game plays on without it.');
  }

  // The runs a board lists, as far as they are runs: a whole id, a finish in the game's
  // form, a name.
  function runs(bytes) {
    var list = json(bytes);
    if (!Array.isArray(list)) throw new SyntaxError('not a list');
    var found = [];
    for (var i = 0; i < list.length && found.length < SHOWN; ++i) {
      var run = list[i];
      if (!run || typeof run !== 'object' || !Number.isSafeInteger(run.id) || run.id < 1) continue;
      if (typeof run.finish !== 'string' || !/^[0-9]{1,3}:[0-5][0-9]:[0-9]{3}$/.test(run.finish)) continue;
      found.push({id: run.id, name: clean(run.name, 24) || '?', finish: run.finish});
    }
    return found;
  }

  function cell(row, kind, text) {
    var span = document.createElement('span');
    span.className = kind;
    span.textContent = text;
    row.appendChild(span);
    return span;
  }

  function list(track, found) {
    var entries = byId('board-entries');
    entries.textContent = '';
    found.forEach(function (run, i) {
      var row = document.createElement('div');
      row.dataset.run = String(run.id);
      cell(row, 'rank', String(i + 1));
      cell(row, 'name', run.name);
      cell(row, 'finish', run.finish);
      var race = cell(row, 'race', 'race');
      race.id = 'board-race-' + i;
      race.setAttribute('role', 'button');
      race.tabIndex = 0;
      race.addEventListener('click', function () { raceRun(track, run); });
      entries.appendChild(row);
    });
    status(found.length ? '' : 'no runs yet');
  }

  function trackNamed(name) {
    var tracks = Array.isArray(Module.zvTracks) ? Module.zvTracks : [];
    for (var i = 0; i < tracks.length; ++i) {
      if (tracks[i] && tracks[i].name === name) return tracks[i];
    }
    return null;
  }

  // The chosen track's board, asked for when its title is shown.
  function show(name) {
    if (!board) return;
    var track = trackNamed(name);
    if (!track) return;
    var now = Date.now();
    if (asked.track === name && now - asked.at < AGAIN_MS) return;
    asked = {track: name, at: now};
    var mine = ++asking;
    byId('board-title').textContent = 'board: ' + clean(String(track.title || name), 40);
    byId('board-entries').textContent = '';
    if (!/^[0-9a-f]{64}$/.test(String(track.sha256))) {
      status('this page does not know the track\'s hash');
      return;
    }
    status('asking the board');
    ask('/api/v1/tracks/' + track.sha256 + '/top?limit=' + SHOWN, MAX_LIST).then(function (answer) {
      if (mine !== asking) return;
      if (!answer.ok) {
        status(refusal(answer));
        return;
      }
      var found;
      try { found = runs(answer.bytes); } catch (e) {
        status('the board sent no list of runs');
        return;
      }
      list(track, found);
    }, function (error) {
      if (mine === asking) unreachable(error);
    });
  }

  // A run's record raced as the ghost, as a dropped record file is, while its track is
  // still the one chosen.
  function raceRun(track, run) {
    if (fetching) return;
    fetching = true;
    status('fetching ' + run.name + '\'s run');
    ask('/api/v1/runs/' + run.id + '/record', MAX_RECORD).then(function (answer) {
      if (!answer.ok) {
        status(refusal(answer));
        return;
      }
      status('');
      if ((answer.track && answer.track !== track.sha256) || Module.zvTrack !== track.name) {
        say('Board run ' + run.id + ' is a race of another track than the one chosen; no ghost taken.');
        return;
      }
      if (Module.zvTakeGhost) Module.zvTakeGhost(run.name + '\'s run ' + run.id + ' from the board', answer.bytes);
    }, unreachable).finally(function () { fetching = false; });
  }

  var params = new URLSearchParams(window.location.search);
  if (params.has('demo')) return;   // the demo races alone
  var given = params.has('board') ? params.get('board') : readNote();
  if (params.has('board') && given && !address(given)) {
    say('?board=' + clean(given, 60) + ' is no board address (http://HOST:PORT); no board is shown.');
  }
  board = address(given);
  if (params.has('board')) writeNote(board);
  document.body.classList.toggle('boarded', !!board);
  Module.zvBoardShow = show;
})();
