# Fuzzing: the targets are built by their own small clang++ project, as part
# of the test build (beside the other jobs of its build step), and each test
# entry then only runs one for a bounded time, side by side like the other
# tests. Without clang++ the targets and entries are left out.
find_program(QUENDRAL_CLANGXX NAMES clang++ clang++-14)
if(QUENDRAL_CLANGXX)
  set(QUENDRAL_FUZZ_BUILD ${CMAKE_CURRENT_BINARY_DIR}/fuzz-build)
  # Always run: the fuzz project's own build knows what is out of date.
  add_custom_target(quendral_fuzz_targets ALL
    COMMAND ${CMAKE_COMMAND}
      -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/fuzz
      -DBUILD=${QUENDRAL_FUZZ_BUILD}
      -DCXX=${QUENDRAL_CLANGXX}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/build_fuzz.cmake
    COMMENT "Building the fuzz targets with clang++"
    VERBATIM)

  function(quendral_fuzz_test name target seeds dict seconds)
    add_test(NAME fuzz.${name}
      COMMAND ${CMAKE_COMMAND}
        -DBUILD=${QUENDRAL_FUZZ_BUILD}
        -DTARGET=${target}
        -DSEEDS=${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${seeds}
        -DDICT=${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${dict}
        -DSECONDS=${seconds}
        ${ARGN}
        -P ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run_fuzz.cmake)
    set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 900 LABELS fuzz)
  endfunction()

  # The run times share one budget by speed: a target that runs tens of
  # thousands of inputs a second has them within 10 to 20 s; the three whose
  # every input does a great deal by design (the whole configuration read,
  # written and read again; a PDF's text end to end on its own thread; tables
  # of up to 20,000 lines) get the time the fast ones give up.
  quendral_fuzz_test(state_reader state_reader_fuzz state state.dict 20)
  quendral_fuzz_test(release_tag release_tag_fuzz release_tag state.dict 10)
  # What container runtimes and tools print: the "system df" JSON, a pull's
  # lines in pieces, the versions of "--version" lines.
  quendral_fuzz_test(tool_output tool_output_fuzz tool_output tool_output.dict 30 -DMAX_LEN=4096)
  quendral_fuzz_test(drawio_source drawio_source_fuzz drawio_source drawio_source.dict 30 -DMAX_LEN=65536)
  quendral_fuzz_test(adoc_blocks adoc_blocks_fuzz adoc_blocks adoc.dict 30 -DMAX_LEN=16384)
  # A query and a text: the plan and the apply count the same ordinals.
  quendral_fuzz_test(replace_text replace_text_fuzz replace_text replace.dict 20 -DMAX_LEN=4096)
  # clamscan's lines: found, clean, limits, unread, and noise, for files
  # listed or not.
  quendral_fuzz_test(clamscan_lines clamscan_lines_fuzz clamscan_lines clamscan_lines.dict 30 -DMAX_LEN=4096)
  # bectl's and jls's lists, mountinfo lines as cloud mounts, gvfs names,
  # nextcloud.cfg, Dropbox's info.json and zfs's property lines.
  quendral_fuzz_test(machine_places machine_places_fuzz machine_places machine_places.dict 20 -DMAX_LEN=4096)
  # A chat answer streamed as server-sent events or JSON lines, cut anywhere.
  quendral_fuzz_test(answer_stream answer_stream_fuzz answer_stream chat.dict 30 -DMAX_LEN=8192)
  # The model lists of each kind of model server with the answers that
  # follow them, and nvidia-smi's first line.
  quendral_fuzz_test(server_model_lists server_model_lists_fuzz server_model_lists server_models.dict 30 -DMAX_LEN=8192)
  quendral_fuzz_test(nvidia_smi nvidia_smi_fuzz nvidia_smi nvidia_smi.dict 30 -DMAX_LEN=1024)
  # The built-in meaning model's tokenizer.json, and the header of its
  # weights against a small configuration.
  quendral_fuzz_test(tokenizer_json tokenizer_json_fuzz tokenizer_json meaning_model.dict 30 -DMAX_LEN=8192)
  quendral_fuzz_test(encoder_weights encoder_weights_fuzz encoder_weights meaning_model.dict 30 -DMAX_LEN=8192)
  # A project's manifest of any kind, any text.
  quendral_fuzz_test(project_line project_line_fuzz project_line manifest.dict 30 -DMAX_LEN=8192)
  # calibre's results: a tar stream of files wanted and not, and listings.
  quendral_fuzz_test(calibre_output calibre_output_fuzz calibre_output calibre_output.dict 30 -DMAX_LEN=16384)
  # Palm database headers of books, locked and not, cut short.
  quendral_fuzz_test(mobi_header mobi_header_fuzz mobi_header mobi_header.dict 30 -DMAX_LEN=512)
  # The document server's answer: a status line, a head and a body that
  # may be cut, blank or not UTF-8.
  quendral_fuzz_test(tika_answer tika_answer_fuzz tika_answer tika_answer.dict 20 -DMAX_LEN=4096)
  # The first bytes of a picture: a JPEG start, an Exif block in either byte
  # order, the first directory and its entries.
  quendral_fuzz_test(camera_exif camera_exif_fuzz camera_exif camera_exif.dict 20 -DMAX_LEN=4096)
  # whisper-cli's lines with the marker, and ffprobe's JSON with clock times.
  quendral_fuzz_test(transcript_lines transcript_lines_fuzz transcript_lines transcript_lines.dict 30 -DMAX_LEN=4096)
  quendral_fuzz_test(media_probe_json media_probe_json_fuzz media_probe_json media_probe_json.dict 30 -DMAX_LEN=4096)
  # The own picture decoders (the first byte picks PCX, IFF, PSD, XPM, XBM, DDS or ICO);
  # a picture may take up to 256 MiB of pixels, within the run's memory.
  quendral_fuzz_test(picture_decoders picture_decoders_fuzz pictures pictures.dict 30 -DMAX_LEN=16384 -DSLOW=5)
  # The picture facts of files of every format the loader names.
  quendral_fuzz_test(picture_facts picture_facts_fuzz picture_facts pictures.dict 30 -DMAX_LEN=16384 -DSLOW=5)
  # A terminal's answers to the picture query, joined from its reads.
  quendral_fuzz_test(terminal_answers terminal_answers_fuzz terminal_answers terminal_answers.dict 20 -DMAX_LEN=1024)
  # TOML texts up to 8 KiB reach deep nesting and long arrays, and with the
  # long dotted keys and headers of the dictionary the depth limit; one input
  # taking more than 5 s is a hang.
  quendral_fuzz_test(toml_parser toml_parser_fuzz toml toml.dict 30 -DMAX_LEN=8192 -DSLOW=5)
  # The lenient config read parses the whole text again for every faulty
  # line until it has read 32 MiB in all, so a small text of nothing but
  # faults costs time with the square of its length; at 4 KiB such a text
  # takes a few seconds, so the limit is wider. The dictionary's long dotted
  # keys and headers reach the depth limit within that length.
  # A typed find query of up to 1 KiB; the wildcard test costs the product
  # of the lengths, so a slow input is a hang.
  quendral_fuzz_test(find_query find_query_fuzz find_query find_query.dict 20 -DMAX_LEN=1024 -DSLOW=5)
  quendral_fuzz_test(config_loader config_loader_fuzz config config.dict 60 -DMAX_LEN=4096 -DSLOW=20)
  # Text files: what the strict decoder accepts must encode back byte for byte.
  quendral_fuzz_test(text_decoding text_decoding_fuzz text text.dict 10 -DMAX_LEN=16384)
  # The passage cutters of search by meaning over any text.
  quendral_fuzz_test(passage_cutters passage_cutters_fuzz passage_cutters text.dict 30 -DMAX_LEN=8192 -DSLOW=5)
  # The line diff: hunks cover both sides in order and pair only equal keys.
  quendral_fuzz_test(line_diff line_diff_fuzz line_diff line_diff.dict 20 -DMAX_LEN=4096)

  # A PDF load runs under a one-second deadline; an input past 5 s is a
  # hang. Inputs up to 64 KiB reach object streams and repairs.
  quendral_fuzz_test(pdf_load pdf_load_fuzz pdf_load pdf.dict 30 -DMAX_LEN=65536 -DSLOW=5)
  quendral_fuzz_test(pdf_content pdf_content_fuzz pdf_content pdf.dict 30 -DMAX_LEN=16384 -DSLOW=5)
  # The text layer end to end: a run ends by its 3 s budget, so an input
  # past 3.5 s is a fault of its own (the target checks), past 5 s a hang.
  quendral_fuzz_test(pdf_text pdf_text_fuzz pdf_text pdf.dict 60 -DMAX_LEN=65536 -DSLOW=5)
  quendral_fuzz_test(zip_capped zip_capped_fuzz zip_capped pdf.dict 30 -DMAX_LEN=65536 -DSLOW=5)
  # XML parts up to 16 KiB reach every kind of markup; workbooks up to
  # 64 KiB reach compound files with a few sectors and small packages.
  quendral_fuzz_test(xml_pull xml_pull_fuzz xml_pull xml.dict 30 -DMAX_LEN=16384 -DSLOW=5)
  quendral_fuzz_test(workbook workbook_fuzz workbook workbook.dict 30 -DMAX_LEN=65536 -DSLOW=5)
  quendral_fuzz_test(archive_list archive_list_fuzz archive_list sums.dict 30 -DMAX_LEN=65536 -DSLOW=5)
  quendral_fuzz_test(sevenzip_listing sevenzip_listing_fuzz sevenzip_listing sevenzip.dict 30 -DMAX_LEN=16384 -DSLOW=5)
  quendral_fuzz_test(xz_index xz_index_fuzz xz_index sums.dict 20 -DMAX_LEN=65536 -DSLOW=5)
  quendral_fuzz_test(container_image container_image_fuzz container_image sums.dict 30 -DMAX_LEN=65536 -DSLOW=5)
  # Web pages streamed in pieces against one pass; mail messages and
  # mailboxes; notebooks and draw.io diagrams.
  quendral_fuzz_test(html_stream html_stream_fuzz html_stream html.dict 30 -DMAX_LEN=16384 -DSLOW=5)
  quendral_fuzz_test(mail_message mail_message_fuzz mail_message mail.dict 30 -DMAX_LEN=16384 -DSLOW=5)
  quendral_fuzz_test(notebook_drawio notebook_drawio_fuzz notebook_drawio notebook_drawio.dict 30 -DMAX_LEN=16384 -DSLOW=5)
  # RTF documents, Outlook messages (compound files and compressed RTF),
  # and word-processing parts in both dialects.
  quendral_fuzz_test(rtf rtf_fuzz rtf rtf.dict 30 -DMAX_LEN=16384 -DSLOW=5)
  quendral_fuzz_test(msg msg_fuzz msg workbook.dict 30 -DMAX_LEN=65536 -DSLOW=5)
  quendral_fuzz_test(word_part word_part_fuzz word_part xml.dict 30 -DMAX_LEN=16384 -DSLOW=5)
  # dBASE tables: header, descriptors and records.
  quendral_fuzz_test(dbase dbase_fuzz dbase dbase.dict 30 -DMAX_LEN=16384 -DSLOW=5)
  # Parquet files (footer, pages, rows) and tracker modules' headers.
  quendral_fuzz_test(parquet parquet_fuzz parquet parquet.dict 30 -DMAX_LEN=16384 -DSLOW=5)
  quendral_fuzz_test(tracker_module tracker_module_fuzz tracker_module tracker_module.dict 30 -DMAX_LEN=16384 -DSLOW=5)
  # Request lines are at most 1 MiB; a few KiB reach every record and the
  # nesting limit.
  quendral_fuzz_test(helper_protocol helper_protocol_fuzz helper helper.dict 30 -DMAX_LEN=8192)
  quendral_fuzz_test(helper_address helper_address_fuzz helper_address helper_address.dict 10 -DMAX_LEN=1024)
  # The text index: cutting chess game text into games, and the 7z header probe.
  # Bills of materials: deep nesting must be refused, never recursed into.
  quendral_fuzz_test(bom_json bom_json_fuzz bom bom.dict 30 -DMAX_LEN=16384)
  quendral_fuzz_test(bom_xml bom_xml_fuzz bom_xml bom.dict 30 -DMAX_LEN=16384)
  quendral_fuzz_test(attestations attestations_fuzz attestations attestations.dict 30 -DMAX_LEN=16384)
  quendral_fuzz_test(game_text_splitter game_text_splitter_fuzz game_text game_text.dict 20 -DMAX_LEN=8192)
  quendral_fuzz_test(seven_zip_probe seven_zip_probe_fuzz seven_zip seven_zip.dict 20 -DMAX_LEN=4096)
  # Chess records: a PGN game (the move tree's invariants), FEN text,
  # DhtmlXQ pages and a gzip games file within its limit.
  quendral_fuzz_test(pgn_game pgn_game_fuzz pgn_game pgn_game.dict 30 -DMAX_LEN=8192)
  # The chess engine's option and info lines, and a cached game review.
  quendral_fuzz_test(uci_option_line uci_option_line_fuzz uci_option_line uci.dict 30 -DMAX_LEN=4096)
  quendral_fuzz_test(uci_info_line uci_info_line_fuzz uci_info_line uci.dict 30 -DMAX_LEN=4096)
  quendral_fuzz_test(review_cache review_cache_fuzz review_cache uci.dict 30 -DMAX_LEN=8192)
  quendral_fuzz_test(fen fen_fuzz fen fen.dict 30 -DMAX_LEN=256)
  quendral_fuzz_test(dhtmlxq dhtmlxq_fuzz dhtmlxq dhtmlxq.dict 30 -DMAX_LEN=8192)
  quendral_fuzz_test(game_text_stream game_text_stream_fuzz game_text_stream game_text.dict 30 -DMAX_LEN=4096)
  # The other board games: shogi (also raw Shift_JIS bytes), bridge,
  # draughts, xiangqi, and Go collections with their game trees.
  quendral_fuzz_test(shogi_record shogi_record_fuzz shogi_record shogi.dict 30 -DMAX_LEN=8192)
  quendral_fuzz_test(pbn_deal pbn_deal_fuzz pbn_deal pgn_game.dict 30 -DMAX_LEN=8192)
  quendral_fuzz_test(pdn_game pdn_game_fuzz pdn_game pgn_game.dict 30 -DMAX_LEN=8192)
  quendral_fuzz_test(xiangqi_game xiangqi_game_fuzz xiangqi_game pgn_game.dict 30 -DMAX_LEN=8192)
  quendral_fuzz_test(go_games go_games_fuzz go_games sgf.dict 30 -DMAX_LEN=16384)
  quendral_fuzz_test(scid_decoders scid_decoders_fuzz scid scid.dict 30 -DMAX_LEN=4096)
  quendral_fuzz_test(chessbase_files chessbase_files_fuzz chessbase chessbase.dict 30 -DMAX_LEN=4096)
  quendral_fuzz_test(cbv_unpack cbv_unpack_fuzz cbv chessbase.dict 30 -DMAX_LEN=4096)
  quendral_fuzz_test(checksum_list checksum_list_fuzz sums sums.dict 20)
  # git's porcelain status, logs, commit and tree records, the worktree
  # list, the filter query, zfs's snapshot lines and mountinfo lines.
  quendral_fuzz_test(git_output git_output_fuzz git_output git_output.dict 30 -DMAX_LEN=8192)
  # svn's log and list XML, svn:ignore, CVS/Entries, the CVS log, CVS/Root.
  quendral_fuzz_test(wc_readers wc_readers_fuzz wc_readers wc_readers.dict 30 -DMAX_LEN=8192)
  # git's branch lines, hg's template rows, jj's lines and the config URL scanner.
  quendral_fuzz_test(vcs_lines vcs_lines_fuzz vcs_lines vcs_lines.dict 30 -DMAX_LEN=4096)
  # Random edits of the editor's buffer; undoing them all restores the text.
  quendral_fuzz_test(edit_buffer edit_buffer_fuzz edit_buffer edit.dict 30 -DMAX_LEN=4096 -DSLOW=5)
  # A path and the start of a viewed file: the syntax token comes from the
  # tables or is none.
  quendral_fuzz_test(syntax_choice syntax_choice_fuzz syntax_choice syntax.dict 20 -DMAX_LEN=8192)
  # The viewer's line table: file bytes and offsets far apart come back exactly.
  quendral_fuzz_test(line_index line_index_fuzz line_index lines.dict 40 -DMAX_LEN=65536 -DSLOW=5)
  # Terminal input, fed whole, in pieces and byte by byte: the same events.
  quendral_fuzz_test(input_decoder input_decoder_fuzz input_decoder input.dict 20 -DMAX_LEN=4096)
  # index.bin files up to 16 KiB: a few hundred entries, every check of the
  # reading; each read also builds every entry's path, which costs the
  # square of the depth, so an input taking 5 s is a hang.
  quendral_fuzz_test(name_index_file name_index_file_fuzz name_index_file name_index.dict 30 -DMAX_LEN=16384 -DSLOW=5)
  # Language-model headers: a GGUF file, a safetensors file or an index with
  # its shard, an Ollama manifest.
  quendral_fuzz_test(gguf_facts gguf_facts_fuzz gguf_facts model_files.dict 30 -DMAX_LEN=16384)
  # The GGUF reader of the built-in chat model: the header, then its tensors.
  quendral_fuzz_test(gguf_reader gguf_reader_fuzz gguf_reader model_files.dict 30 -DMAX_LEN=16384)
  quendral_fuzz_test(bpe_tokenizer bpe_tokenizer_fuzz bpe_tokenizer model_files.dict 30 -DMAX_LEN=8192)
  quendral_fuzz_test(safetensors_facts safetensors_facts_fuzz safetensors_facts model_files.dict 30 -DMAX_LEN=16384)
  quendral_fuzz_test(ollama_manifest ollama_manifest_fuzz ollama_manifest model_files.dict 30 -DMAX_LEN=8192)
  # Neural-network models: the protobuf wire reader in a file and in memory,
  # then one input read as ONNX, Core ML, TensorFlow Lite and Keras.
  quendral_fuzz_test(proto_stream proto_stream_fuzz proto_stream model_files.dict 30 -DMAX_LEN=16384)
  quendral_fuzz_test(neural_models neural_models_fuzz neural_models model_files.dict 30 -DMAX_LEN=16384)
  quendral_fuzz_test(adoc_reading adoc_reading_fuzz adoc_reading adoc.dict 30 -DMAX_LEN=16384)
  # Geodata: GPX text, GeoJSON geometries of any depth, and GDAL's JSON
  # answers with the WKT of their coordinate systems.
  quendral_fuzz_test(gpx gpx_fuzz gpx geodata.dict 30 -DMAX_LEN=8192)
  quendral_fuzz_test(geojson_shapes geojson_shapes_fuzz geojson_shapes geodata.dict 30 -DMAX_LEN=8192)
  quendral_fuzz_test(gdal_answers gdal_answers_fuzz gdal_answers geodata.dict 30 -DMAX_LEN=8192)
  # STL files read and drawn within small limits.
  quendral_fuzz_test(model_picture model_picture_fuzz stl_model stl.dict 30 -DMAX_LEN=4096)
endif()
