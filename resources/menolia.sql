-- The template database: the tables of schema version 1. Every new database starts as a copy
-- of it and reaches the current schema through the store's migration ladder.
BEGIN;
CREATE TABLE db_info ('pk' INTEGER PRIMARY KEY, 'key' TEXT, 'value' TEXT);
INSERT INTO db_info (key, value) VALUES ('version', '1');
CREATE TABLE periods ('pk' INTEGER PRIMARY KEY, 'type' INTEGER, 'date' DOUBLE);
CREATE TABLE ptnotes ('pk' INTEGER PRIMARY KEY, 'date' DOUBLE, 'intimate' INTEGER);
CREATE TABLE remark_items ('ptnote_id' INTEGER, 'remark_id' INTEGER);
CREATE TABLE mood_items ('ptnote_id' INTEGER, 'mood_id' INTEGER);
CREATE TABLE symptom_items ('ptnote_id' INTEGER, 'symptom_id' INTEGER, 'value' INTEGER);
CREATE TABLE temperature_items ('ptnote_id' INTEGER, 'temperature_id' INTEGER);
CREATE TABLE weight_items ('ptnote_id' INTEGER, 'weight_id' INTEGER);
CREATE TABLE remarks ('pk' INTEGER PRIMARY KEY, 'date' DOUBLE, 'description' TEXT);
CREATE TABLE weights ('pk' INTEGER PRIMARY KEY, 'date' DOUBLE, 'unit_type' INTEGER, 'value' DOUBLE);
CREATE TABLE temperatures ('pk' INTEGER PRIMARY KEY, 'date' DOUBLE, 'unit_type' INTEGER, 'value' DOUBLE);
CREATE TABLE symptoms ('pk' INTEGER PRIMARY KEY, 'name' TEXT, 'image_name' TEXT, 'hidden' INTEGER, 'value_map' TEXT);
CREATE TABLE moods ('pk' INTEGER PRIMARY KEY, 'name' TEXT, 'hidden' INTEGER);
COMMIT;
