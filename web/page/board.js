// SPDX-License-Identifier: MIT
// The page's board: the fastest runs of the chosen track on a zorvane-board, each one a
// ghost to race, and the race just driven sent there when the player asks. The board's
// address is the page option ?board=URL, the player's name on it ?name=NAME (asked for
// when missing), both remembered for later visits (?board= with nothing after it forgets
// the board). The game tells this glue the chosen track through Module.zvBoardShow
// whenever it lists the tracks, takes a run's record through Module.zvTakeGhost, the path
// of a dropped file (the player's own record stays theirs), and hands over a race the car
// won through Module.zvBoardRace. What the board sends is data from elsewhere: read up to a
// bound, checked field by field and shown as text only. A board that cannot be reached is
// said once, and the game never waits for it.
(function () {
  'use strict';
  var SHOWN = 10;                // runs listed
  var MAX_LIST = 64 * 1024;      // bytes of a board's list
  var MAX_RECORD = 1024 * 1024;  // bytes of a record, the game's own bound for a record file
  var WAIT_MS = 8000;            // a board that has not answered by then is unreachable
  var SEND_WAIT_MS = 60000;      // a submission waits for the board's replay of the race
  var MAX_SCRIPT = 256 * 1024;   // bytes of a key script the board takes
  var MAX_NAME = 24;             // characters of a name on the board
  var AGAIN_MS = 10000;          // the same track's title shown again sooner asks nothing
  var NOTE = 'zorvane.board';    // beside the page's other notes
  var NAME_NOTE = 'zorvane.name';

  var board = null;              // the board's address, without a trailing slash
  var asked = {track: '', at: 0};
  var asking = 0;                // the latest list asked for; older answers are dropped
  var fetching = false;          // a run's record is on its way
  var told = false;              // "cannot be reached" has been said on this visit
  var race = null;               // the race just driven, until sent: {track, keys}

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

  function readNote(key) {
    try { return window.localStorage.getItem(key); } catch (e) { return null; }
  }

  function writeNote(key, value) {
    try {
      if (value) window.localStorage.setItem(key, value);
      else window.localStorage.removeItem(key);
    } catch (e) {}
  }

  // A name as the board takes it: 1 to 24 characters, none of them a control character.
  function playerName(text) {
    if (typeof text !== 'string') return null;
    var name = text.trim();
    var chars = Array.from(name).length;
    return chars >= 1 && chars <= MAX_NAME && !/[\u0000-\u001f\u007f-\u009f]/.test(name) ? name : null;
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
  function ask(path, limit, body) {
    var control = window.AbortController ? new AbortController() : null;
    var timer = setTimeout(function () { if (control) control.abort(); }, body ? SEND_WAIT_MS : WAIT_MS);
    var options = {signal: control ? control.signal : undefined, credentials: 'omit', cache: 'no-store',
                   referrerPolicy: 'no-referrer'};
    if (body) {
      options.method = 'POST';
      options.headers = {'Content-Type': 'application/json'};
      options.body = body;
    }
    return fetch(board + path, options)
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

  // The race the car just won, ready to send (nothing when keys is empty: a new race).
  function offer(keys, index) {
    race = null;
    byId('board-send').hidden = true;
    if (!keys || !board) return;
    var tracks = Module.zvTracks;
    if (!Array.isArray(tracks)) {
      try { tracks = JSON.parse(FS.readFile('/app/tracks.json', {encoding: 'utf8'})); } catch (e) { tracks = []; }
    }
    var track = Array.isArray(tracks) ? tracks[index] : null;
    if (!track || !/^[0-9a-f]{64}$/.test(String(track.sha256))) return;
    if (keys.length > MAX_SCRIPT) {
      say('This race is too long for the board (its keys take more than ' + MAX_SCRIPT + ' bytes).');
      return;
    }
    race = {track: track.sha256, keys: keys};
    byId('board-send').hidden = false;
  }

  // The race just driven to the board, which replays it and answers with its time and rank.
  function send() {
    if (!race || !board) return;
    var name = playerName(readNote(NAME_NOTE));
    if (!name) {
      var given = window.prompt('Your name on the board (1 to ' + MAX_NAME + ' characters):', '');
      if (given === null) return;
      name = playerName(given);
      if (!name) {
        say('A name on the board is 1 to ' + MAX_NAME + ' characters, none of them a control character.');
        return;
      }
      writeNote(NAME_NOTE, name);
    }
    var sending = race;
    race = null;
    byId('board-send').hidden = true;
    say('Sending the race to the board, which replays it to prove its time...');
    var body = JSON.stringify({track: sending.track, name: name, keys: sending.keys});
    ask('/api/v1/runs', MAX_LIST, body).then(function (answer) {
      if (!answer.ok) {
        say('The board did not take the race: ' + refusal(answer) + '.');
        return;
      }
      var run = {};
      try { run = json(answer.bytes) || {}; } catch (e) {}
      var finish = typeof run.finish === 'string' && /^[0-9]{1,3}:[0-5][0-9]:[0-9]{3}$/.test(run.finish) ? run.finish : '?';
      var rank = Number.isSafeInteger(run.rank) ? run.rank : '?';
      var id = Number.isSafeInteger(run.id) ? run.id : '?';
      say('board: ' + finish + ', rank ' + rank + ' (run ' + id + ' at ' + board + ')');
      asked.at = 0;   // the next title shows the board with this run
    }, function (error) {
      // Asked for by the player: said every time, and the race can be sent again.
      race = sending;
      byId('board-send').hidden = false;
      var why = error instanceof RangeError ? ' (' + error.message + ')' : '';
      say('The board ' + board + ' cannot be reached' + why + '; the race was not sent.');
    });
  }

  var params = new URLSearchParams(window.location.search);
  var given = params.has('board') ? params.get('board') : readNote(NOTE);
  if (params.has('board') && given && !address(given)) {
    say('?board=' + clean(given, 60) + ' is no board address (http://HOST:PORT); no board is shown.');
  }
  board = address(given);
  if (params.has('board')) writeNote(NOTE, board);
  if (params.has('name')) {
    var named = playerName(params.get('name'));
    if (named) writeNote(NAME_NOTE, named);
    else say('?name= is 1 to ' + MAX_NAME + ' characters, none of them a control character.');
  }
  document.body.classList.toggle('boarded', !!board);
  byId('board-send').addEventListener('click', send);
  // The game plays a race a board can replay only when it knows of the board at start.
  Module.zvBoard = board;
  Module.zvBoardShow = show;
  Module.zvBoardRace = offer;
})();
