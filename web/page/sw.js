// SPDX-License-Identifier: MIT
// The page's offline copy: every file of this build, cached under the build's version
// when the worker installs; the page and its data are then served from that cache, so a
// second visit starts with no network. A new build has a new version: it caches its own
// files and, once active, drops every older copy.
'use strict';
const VERSION = '@ZV_PAGE_VERSION@';
const CACHE = 'zorvane-' + VERSION;
const FILES = [@ZV_PAGE_FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('zorvane-') && n !== CACHE)
                                       .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The page's options (?demo, ?hold=N) do not change its files.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, {ignoreSearch: true}))
    .then((hit) => hit || fetch(request).then((response) => {
      // A track fetched when a player chose it is kept for the next visit.
      if (response.ok && /\/tracks\/[a-z0-9_-]+[.]bar$/.test(new URL(request.url).pathname)) {
        const copy = response.clone();
        caches.open(CACHE).then((cache) => cache.put(request, copy));
      }
      return response;
    })));
});
