#!/usr/bin/env python3
"""Orvane's local transcription server on 127.0.0.1.

Recognises US English with Debian's PocketSphinx (python3-pocketsphinx over libpocketsphinx 0.8) and the
pocketsphinx-en-us model, decoding exactly as Orvane's on-device engine does, so that a recording gives
the same words whichever of the two hears it.

Interface (every answer is JSON; every error is {"error": "..."} with a 4xx or 5xx status):
  GET  /v1/models                  {"data": [{"id": "pocketsphinx/en-us", ...}]}: the model served
  POST /v1/audio/transcriptions    multipart form: "file" (16 kHz mono 16-bit PCM WAV) and the optional
  POST /inference                  fields "model" (accepted whatever it names), "language" (English
                                   only), "prompt" (ignored) and "response_format" ("json") -> {"text": ...}
  GET  /v1/install?model=ID        {"state": "ready" | "failed", "bytes", "total", "error"?}
  POST /v1/install {"model": ID}   the same: the served model is ready; nothing else can be obtained

Run: python asr-server.py [--port 8020]. The environment variable ORVANE_ASR_MODEL names the model the
caller would like; a model this server cannot run is logged and its own is served instead. Logs one line
per request on standard output; SIGTERM or SIGINT stops it with exit status 0.
"""

import argparse
import json
import os
import signal
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HOST = "127.0.0.1"
DEFAULT_PORT = 8020

MODEL_ID = "pocketsphinx/en-us"
# The on-device engine's model files (src/platform/sphinx/SphinxEngine.cpp): Debian's pocketsphinx-en-us.
MODEL_FOLDER = "/usr/share/pocketsphinx/model/en-us"
ACOUSTIC_MODEL = os.path.join(MODEL_FOLDER, "en-us")
LANGUAGE_MODEL = os.path.join(MODEL_FOLDER, "en-us.lm.bin")
DICTIONARY = os.path.join(MODEL_FOLDER, "cmudict-en-us.dict")
SEARCH = "dictation"

# A request body beyond this is refused unread (an hour of 16 kHz 16-bit mono is about 115 MB; a dictation
# is minutes at most).
MAX_BODY = 64 * 1024 * 1024
# A client that stops sending for this long loses its connection, so that no thread waits forever.
SOCKET_TIMEOUT = 60
# Samples handed to the decoder per call, as the capture buffers reach the on-device engine.
FEED_SAMPLES = 2048
SAMPLE_RATE = 16000

TRANSCRIPTION_PATHS = ("/v1/audio/transcriptions", "/inference")


def log(line):
    # Text from a request (a path, a model name) may hold control characters: the line stays one line.
    line = "".join(ch if ch.isprintable() else "\\x%02x" % ord(ch) if ord(ch) < 256 else "?" for ch in line)
    print(time.strftime("%Y-%m-%d %H:%M:%S") + " " + line, flush=True)


class RequestError(Exception):
    """A request this server answers with an error status and {"error": message}."""

    def __init__(self, status, message, headers=()):
        super().__init__(message)
        self.status = status
        self.message = message
        self.headers = tuple(headers)


# ----------------------------------------------------------------------------------------------------------
# Recognition


class Recognizer:
    """PocketSphinx set up as the on-device engine sets it up.

    The same acoustic model, dictionary and language model, "-fwdflat no" and "-bestpath no" (fast search
    only) and every other parameter at its default; 16 kHz samples fed in capture-sized pieces to one
    utterance, whose hypothesis after ps_end_utt is the text.

    Every recording is decoded by a decoder that has heard nothing before: a decoder carries its estimate
    of the channel (cepstral mean) from one utterance to the next, which would make a recording's text
    depend on the requests before it. (The on-device engine starts from a mean typical of speech instead of
    the model's own; PocketSphinx's Python interface cannot set it, so the texts of the two can differ.) All decoders share
    the one language model (most of the load time), and PocketSphinx guards its model caches with no lock,
    so one lock serialises every use of them. The next decoder is made after an answer has been sent, so a
    request rarely waits for it.
    """

    def __init__(self):
        from pocketsphinx.pocketsphinx import Decoder
        from sphinxbase.sphinxbase import NGramModel

        self._decoder_class = Decoder
        for path in (os.path.join(ACOUSTIC_MODEL, "mdef"), LANGUAGE_MODEL, DICTIONARY):
            if not os.path.isfile(path):
                raise RuntimeError("the model file %s is missing (install pocketsphinx-en-us)" % path)
        self._config = Decoder.default_config()
        self._config.set_string("-hmm", ACOUSTIC_MODEL)
        self._config.set_string("-dict", DICTIONARY)
        self._config.set_string("-logfn", os.devnull)
        self._config.set_boolean("-fwdflat", False)
        self._config.set_boolean("-bestpath", False)
        self._lock = threading.Lock()
        with self._lock:
            first = Decoder(self._config)
            self._language_model = NGramModel(first.get_config(), first.get_logmath(), LANGUAGE_MODEL)
            self._spare = self._attach(first)

    def _attach(self, decoder):
        decoder.set_lm(SEARCH, self._language_model)
        decoder.set_search(SEARCH)
        return decoder

    def _fresh_decoder_locked(self):
        return self._attach(self._decoder_class(self._config))

    def prepare(self):
        """Makes the decoder of the next request, unless one is waiting."""
        with self._lock:
            if self._spare is None:
                self._spare = self._fresh_decoder_locked()

    def transcribe(self, pcm):
        """The text of 16 kHz mono 16-bit little-endian samples; empty when nothing was recognised."""
        if not pcm:
            return ""
        with self._lock:
            decoder = self._spare if self._spare is not None else self._fresh_decoder_locked()
            self._spare = None
            decoder.start_utt()
            step = FEED_SAMPLES * 2
            for start in range(0, len(pcm), step):
                decoder.process_raw(pcm[start : start + step], False, False)
            decoder.end_utt()
            hypothesis = decoder.hyp()
            return hypothesis.hypstr if hypothesis is not None and hypothesis.hypstr else ""

    def disk_size(self):
        total = 0
        for folder, _, names in os.walk(MODEL_FOLDER):
            for name in names:
                try:
                    total += os.path.getsize(os.path.join(folder, name))
                except OSError:
                    pass
        return total


# ----------------------------------------------------------------------------------------------------------
# Request bodies


def header_parameters(value):
    """Splits a header value such as 'multipart/form-data; boundary="x"' into its lower-cased main value and
    a dict of its parameters (names lower-cased, quoted values unquoted)."""
    parts = []
    current = []
    quoted = False
    escaped = False
    for ch in value:
        if escaped:
            current.append(ch)
            escaped = False
        elif quoted and ch == "\\":
            current.append(ch)
            escaped = True
        elif ch == '"':
            current.append(ch)
            quoted = not quoted
        elif ch == ";" and not quoted:
            parts.append("".join(current))
            current = []
        else:
            current.append(ch)
    parts.append("".join(current))
    main = parts[0].strip().lower()
    params = {}
    for part in parts[1:]:
        name, sep, raw = part.partition("=")
        name = name.strip().lower()
        if not sep or not name:
            continue
        raw = raw.strip()
        if len(raw) >= 2 and raw[0] == '"' and raw[-1] == '"':
            inner = raw[1:-1]
            out = []
            i = 0
            while i < len(inner):
                if inner[i] == "\\" and i + 1 < len(inner):
                    i += 1
                out.append(inner[i])
                i += 1
            raw = "".join(out)
        params[name] = raw
    return main, params


def parse_multipart(body, content_type):
    """The parts of a multipart/form-data body: a list of (name, filename or None, content bytes).

    The parts are found by the delimiter CRLF "--" boundary alone, so content may hold any bytes, the
    boundary's text included as long as it does not follow a line break."""
    main, params = header_parameters(content_type or "")
    if main != "multipart/form-data":
        raise RequestError(415, "the upload must be multipart/form-data")
    boundary = params.get("boundary", "")
    if not 1 <= len(boundary) <= 200:
        raise RequestError(400, "the multipart form has no boundary")
    try:
        delimiter = b"--" + boundary.encode("ascii")
    except UnicodeEncodeError:
        raise RequestError(400, "the multipart boundary is not ASCII") from None

    if body.startswith(delimiter):
        position = len(delimiter)
    else:
        found = body.find(b"\r\n" + delimiter)
        if found < 0:
            raise RequestError(400, "the multipart form holds no part")
        position = found + 2 + len(delimiter)

    parts = []
    separator = b"\r\n" + delimiter
    while True:
        if body.startswith(b"--", position):
            return parts  # the closing delimiter; what follows is the epilogue
        while position < len(body) and body[position] in b" \t":
            position += 1  # transport padding
        if not body.startswith(b"\r\n", position):
            raise RequestError(400, "the multipart form is malformed")
        start = position + 2
        end = body.find(separator, start)
        if end < 0:
            raise RequestError(400, "the multipart form has no closing boundary")
        parts.append(parse_part(body[start:end]))
        position = end + len(separator)


def parse_part(raw):
    if raw.startswith(b"\r\n"):
        head, content = b"", raw[2:]
    else:
        head, sep, content = raw.partition(b"\r\n\r\n")
        if not sep:
            raise RequestError(400, "a part of the multipart form has no header end")
    name = None
    filename = None
    for line in head.split(b"\r\n"):
        key, sep, value = line.partition(b":")
        if not sep:
            raise RequestError(400, "a part of the multipart form has a malformed header")
        if key.strip().lower() != b"content-disposition":
            continue
        disposition, params = header_parameters(value.decode("utf-8", "replace"))
        if disposition != "form-data":
            raise RequestError(400, "a part of the multipart form is not form-data")
        name = params.get("name")
        filename = params.get("filename")
    if name is None:
        raise RequestError(400, "a part of the multipart form has no name")
    return name, filename, content


def read_wav(data):
    """The samples of a 16 kHz mono 16-bit PCM WAV file, as little-endian bytes."""
    if len(data) < 12 or data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise RequestError(415, "the file is not a WAV recording")
    fmt = None
    position = 12
    while position + 8 <= len(data):
        chunk_id = data[position : position + 4]
        size = int.from_bytes(data[position + 4 : position + 8], "little")
        body_start = position + 8
        if chunk_id == b"fmt ":
            if size < 16 or body_start + size > len(data):
                raise RequestError(400, "the WAV file has a malformed format chunk")
            fmt = data[body_start : body_start + size]
        elif chunk_id == b"data":
            if fmt is None:
                raise RequestError(400, "the WAV file has no format chunk before its samples")
            check_wav_format(fmt)
            # A recording cut short, or written while streaming, may claim more than it holds.
            samples = data[body_start : min(len(data), body_start + size)]
            return samples[: len(samples) - len(samples) % 2]
        position = body_start + size + (size & 1)
    raise RequestError(400, "the WAV file holds no samples")


def check_wav_format(fmt):
    tag = int.from_bytes(fmt[0:2], "little")
    channels = int.from_bytes(fmt[2:4], "little")
    rate = int.from_bytes(fmt[4:8], "little")
    bits = int.from_bytes(fmt[14:16], "little")
    pcm = tag == 1
    if tag == 0xFFFE and len(fmt) >= 40:
        # WAVE_FORMAT_EXTENSIBLE: the sub-format GUID's first two bytes hold the real format tag.
        pcm = int.from_bytes(fmt[24:26], "little") == 1
    if not (pcm and channels == 1 and rate == SAMPLE_RATE and bits == 16):
        kind = "PCM" if pcm else "format %d" % tag
        raise RequestError(
            415,
            "the recording must be 16 kHz mono 16-bit PCM WAV, not %d Hz, %d channel%s, %d-bit %s"
            % (rate, channels, "" if channels == 1 else "s", bits, kind),
        )


def is_english(language):
    tag = language.strip().lower().replace("_", "-")
    return tag in ("", "auto", "english") or tag == "en" or tag.startswith("en-")


# ----------------------------------------------------------------------------------------------------------
# HTTP


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "orvane-asr-server"
    sys_version = ""
    timeout = SOCKET_TIMEOUT

    # --- plumbing

    def handle_one_request(self):
        self._started = time.monotonic()
        self._note = ""
        self._body_read = False
        self.command = None
        self.path = ""
        super().handle_one_request()

    def _log_request(self, status):
        path = urllib.parse.urlsplit(self.path).path or "-"
        line = "%s %s %d %.2fs" % (self.command or "-", path, status, time.monotonic() - self._started)
        log(line + (" " + self._note if self._note else ""))

    def log_message(self, format, *args):
        pass  # each request's one line is written when it is answered (_log_request)

    def handle_expect_100(self):
        # Refuse an oversized or unreadable body before the client sends it.
        try:
            self._content_length()
        except RequestError as error:
            self._send_error_reply(error)
            return False
        return super().handle_expect_100()

    def send_error(self, code, message=None, explain=None):
        # Errors the standard library finds itself (a malformed request line, headers too long, an unknown
        # method) are answered in JSON like every other error.
        self.close_connection = True
        if self.request_version == "HTTP/0.9":
            self.request_version = "HTTP/1.0"  # a status line and headers, whatever the request line was
        self._send_error_reply(RequestError(code, message or self.responses.get(code, ("error",))[0]))

    def _send_error_reply(self, error):
        self._note = error.message
        if not self._body_read:
            self.close_connection = True  # an unread body must not be taken for the next request
        self._reply(error.status, {"error": error.message}, error.headers)

    def _reply(self, status, payload, headers=()):
        body = (json.dumps(payload, ensure_ascii=False) + "\n").encode("utf-8")
        self.send_response_only(status)
        self.send_header("Server", self.server_version)
        self.send_header("Date", self.date_time_string())
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
        self.wfile.flush()
        self._log_request(status)

    def _content_length(self):
        if self.headers.get("Transfer-Encoding") is not None:
            raise RequestError(411, "send the body with a Content-Length, not a transfer encoding")
        values = self.headers.get_all("Content-Length") or []
        if not values:
            if self.command == "POST":
                raise RequestError(411, "the request has no Content-Length")
            return 0
        if len(set(v.strip() for v in values)) != 1:
            raise RequestError(400, "the request has conflicting Content-Length headers")
        text = values[0].strip()
        if not text.isascii() or not text.isdigit():
            raise RequestError(400, "the Content-Length is not a number")
        length = int(text)
        if length > MAX_BODY:
            raise RequestError(413, "the body is larger than %d MB" % (MAX_BODY // (1024 * 1024)))
        return length

    def _read_body(self):
        length = self._content_length()
        chunks = []
        remaining = length
        while remaining > 0:
            chunk = self.rfile.read(min(remaining, 1024 * 1024))
            if not chunk:
                raise RequestError(400, "the body ended before its Content-Length")
            chunks.append(chunk)
            remaining -= len(chunk)
        self._body_read = True
        return b"".join(chunks)

    def _dispatch(self, routes):
        if self.command != "POST" and (
            self.headers.get("Content-Length", "0").strip() != "0" or self.headers.get("Transfer-Encoding")
        ):
            self.close_connection = True  # a body that no GET reads must not be taken for the next request
        try:
            try:
                self._route(routes)
            except RequestError as error:
                self._send_error_reply(error)
            except (ConnectionError, TimeoutError):
                raise
            except Exception as error:  # answered without a traceback; the log names it
                self.close_connection = True
                log("internal error: %s: %s" % (type(error).__name__, error))
                self._send_error_reply(RequestError(500, "the server failed to answer: %s" % type(error).__name__))
        except TimeoutError:
            self.close_connection = True
            self._note = "the client sent nothing for %d s" % SOCKET_TIMEOUT
            self._log_request(408)
        except ConnectionError:
            self.close_connection = True
            self._note = "the client went away"
            self._log_request(499)

    def _route(self, routes):
        path = urllib.parse.urlsplit(self.path).path
        route = routes.get(path)
        if route is None:
            allowed = [method for method, table in self.server.routes.items() if path in table]
            if allowed:
                raise RequestError(405, "%s does not answer %s" % (path, self.command), [("Allow", ", ".join(allowed))])
            raise RequestError(404, "there is nothing at %s" % path)
        route(self)

    def do_GET(self):
        self._dispatch(self.server.routes["GET"])

    def do_POST(self):
        self._dispatch(self.server.routes["POST"])

    # Any other method is answered 405 on a known path and 404 elsewhere.
    def _dispatch_nothing(self):
        self._dispatch({})

    do_HEAD = do_PUT = do_DELETE = do_PATCH = do_OPTIONS = _dispatch_nothing

    # --- the interface

    def models(self):
        self._reply(200, {"object": "list", "data": [{"id": MODEL_ID, "object": "model", "owned_by": "orvane"}]})

    def transcribe(self):
        body = self._read_body()
        fields = {}
        audio = None
        for name, filename, content in parse_multipart(body, self.headers.get("Content-Type")):
            if name == "file":
                if audio is not None:
                    raise RequestError(400, "the form holds more than one file")
                audio = content
            elif filename is None and name not in fields:
                try:
                    fields[name] = content.decode("utf-8")
                except UnicodeDecodeError:
                    raise RequestError(400, "the form field %r is not UTF-8 text" % name) from None
        if audio is None:
            raise RequestError(400, "the form has no file part")
        response_format = fields.get("response_format", "json").strip().lower() or "json"
        if response_format != "json":
            raise RequestError(400, "the response_format must be json")
        language = fields.get("language", "")
        if not is_english(language):
            raise RequestError(400, "this server recognises English only, not %r" % language)
        pcm = read_wav(audio)
        text = self.server.recognizer.transcribe(pcm)
        self._note = "%.1fs of audio, %d words" % (len(pcm) / 2 / SAMPLE_RATE, len(text.split()))
        self._reply(200, {"text": text})
        try:
            self.server.recognizer.prepare()
        except Exception as error:  # the next request makes its decoder itself, or reports the failure
            log("cannot prepare the next decoder: %s: %s" % (type(error).__name__, error))

    def install_state(self):
        query = urllib.parse.urlsplit(self.path).query
        # The client leaves "&", "+" and "/" of an identifier unencoded: everything after "model=" is the id.
        if query.startswith("model="):
            try:
                model = urllib.parse.unquote(query[len("model=") :], errors="strict")
            except UnicodeDecodeError:
                raise RequestError(400, "the model name is not UTF-8") from None
        else:
            values = urllib.parse.parse_qs(query).get("model")
            model = values[0] if values else ""
        self._install_reply(model)

    def install(self):
        body = self._read_body()
        try:
            request = json.loads(body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            raise RequestError(400, "the body is not JSON") from None
        if not isinstance(request, dict) or not isinstance(request.get("model"), str):
            raise RequestError(400, 'the body must be a JSON object with a string "model"')
        self._install_reply(request["model"])

    def _install_reply(self, model):
        if not model.strip():
            raise RequestError(400, "name a model")
        size = self.server.model_size
        if model == MODEL_ID:
            self._note = model
            self._reply(200, {"state": "ready", "bytes": size, "total": size})
        else:
            self._note = "%s cannot be obtained" % model
            self._reply(
                200,
                {
                    "state": "failed",
                    "bytes": 0,
                    "total": 0,
                    "error": "this server runs only %s and cannot download %s: it has no models to fetch and "
                    "fetches nothing from the network" % (MODEL_ID, model),
                },
            )


class Server(ThreadingHTTPServer):
    daemon_threads = True  # a stop does not wait for a client that keeps its connection open

    def __init__(self, port, recognizer):
        self.recognizer = recognizer
        self.model_size = recognizer.disk_size()
        self.routes = {
            "GET": {"/v1/models": Handler.models, "/v1/install": Handler.install_state},
            "POST": {
                TRANSCRIPTION_PATHS[0]: Handler.transcribe,
                TRANSCRIPTION_PATHS[1]: Handler.transcribe,
                "/v1/install": Handler.install,
            },
        }
        super().__init__((HOST, port), Handler)

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        log("connection error: %s: %s" % (type(error).__name__, error))


def parse_port(text):
    try:
        port = int(text, 10)
    except ValueError:
        raise argparse.ArgumentTypeError("%r is not a port number" % text) from None
    if not 1 <= port <= 65535:
        raise argparse.ArgumentTypeError("the port must lie between 1 and 65535")
    return port


def main():
    parser = argparse.ArgumentParser(description="Orvane's local transcription server on 127.0.0.1.")
    parser.add_argument("--port", type=parse_port, default=DEFAULT_PORT, help="TCP port (default 8020)")
    options = parser.parse_args()
    # Until the server runs, a stop request simply ends the program.
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(0))
    signal.signal(signal.SIGINT, lambda signum, frame: sys.exit(0))

    wanted = os.environ.get("ORVANE_ASR_MODEL", "")
    if wanted and wanted != MODEL_ID:
        log("ORVANE_ASR_MODEL names %s, which this server cannot run; serving %s instead" % (wanted, MODEL_ID))

    try:
        recognizer = Recognizer()
    except ImportError as error:
        log("cannot load PocketSphinx (%s): run tools/setup-asr.sh, or install python3-pocketsphinx" % error)
        return 1
    except RuntimeError as error:
        log("cannot load the model %s: %s" % (MODEL_ID, error))
        return 1

    try:
        server = Server(options.port, recognizer)
    except OSError as error:
        log("cannot listen on %s:%d: %s" % (HOST, options.port, error.strerror or error))
        return 1

    def stop(signum, frame):
        # shutdown() waits for serve_forever() to return, so it cannot run on the thread that serves.
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    log("listening on http://%s:%d with %s" % (HOST, server.server_address[1], MODEL_ID))
    try:
        server.serve_forever()
    finally:
        server.server_close()
    log("stopped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
