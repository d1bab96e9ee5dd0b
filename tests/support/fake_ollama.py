#!/usr/bin/env python3
"""A stand-in Ollama for the tmux checks and benchmarks of Ask and search by
meaning: /api/embed gives vectors that point one way for texts that name
the rocket and another for the rest, /api/chat streams a fixed answer (its
first line after FIRST_LINE_MS milliseconds) and keeps the request it got,
/api/generate answers nothing of use. Prints its port on its first line.

  fake_ollama.py FOLDER   (the requests land in FOLDER/chat.json)
"""
import json
import os
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FOLDER = sys.argv[1]
FIRST_LINE_MS = int(os.environ.get("FIRST_LINE_MS", "0"))
ANSWER = os.environ.get("ANSWER", "The rocket is called Tern [1].")


def vector(text):
    rocket = 1.0 if "rocket" in text.lower() else 0.0
    return [rocket, 1.0 - rocket, 0.05]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def body(self):
        length = int(self.headers.get("Content-Length", "0"))
        return json.loads(self.rfile.read(length) or b"{}")

    def send_json(self, value):
        data = json.dumps(value).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.send_json({"models": [{"name": "fake-embed"}, {"name": "qwen3:8b"}]})

    def do_POST(self):
        asked = self.body()
        if self.path == "/api/embed":
            texts = asked.get("input", [])
            if isinstance(texts, str):
                texts = [texts]
            self.send_json({"embeddings": [vector(t) for t in texts]})
            return
        if self.path != "/api/chat":
            self.send_json({})
            return
        with open(os.path.join(FOLDER, "chat.json"), "w") as out:
            json.dump(asked, out)
        self.send_response(200)
        self.send_header("Content-Type", "application/x-ndjson")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        time.sleep(FIRST_LINE_MS / 1000.0)
        words = ANSWER.split(" ")
        for i, word in enumerate(words):
            line = json.dumps({"message": {"content": (" " if i else "") + word}, "done": False}) + "\n"
            self.chunk(line.encode())
        self.chunk((json.dumps({"message": {"content": ""}, "done": True}) + "\n").encode())
        self.wfile.write(b"0\r\n\r\n")

    def chunk(self, data):
        self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
        self.wfile.flush()


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
