-- The standard exercise catalogue shipped with the application: each exercise with its
-- metabolic equivalent (MET). List imports replace the rows later.
BEGIN;
CREATE TABLE exercises ('pk' INTEGER PRIMARY KEY, 'std_id' INTEGER, 'name' TEXT, 'met' FLOAT, 'kind' INTEGER,
                        'description' TEXT, 'keywords' TEXT, 'exercise_category_id' INTEGER);
INSERT INTO exercises (std_id, name, met, kind, description, keywords, exercise_category_id) VALUES
  (1001, 'Walking', 3.5, 1, 'Walking at a moderate pace on level ground', 'walk stroll', 1),
  (1002, 'Brisk walking', 4.3, 1, 'Walking briskly, about 3.5 mph', 'walk power walking', 1),
  (1003, 'Hiking', 6.0, 1, 'Hiking cross-country', 'hike trail', 1),
  (1004, 'Jogging', 7.0, 1, 'Jogging at an easy pace', 'run jog', 1),
  (1005, 'Running', 9.8, 1, 'Running, about 6 mph', 'run', 1),
  (1006, 'Cycling', 7.5, 1, 'Bicycling at a moderate effort', 'bike bicycle', 1),
  (1007, 'Stationary cycling', 6.8, 1, 'Stationary bicycle, moderate effort', 'bike spin indoor', 2),
  (1008, 'Swimming', 6.0, 1, 'Swimming laps, light to moderate effort', 'swim pool laps', 1),
  (1009, 'Yoga', 2.5, 2, 'Hatha yoga', 'stretch mindfulness', 3),
  (1010, 'Pilates', 3.0, 2, 'Pilates, general', 'core mat', 3),
  (1011, 'Dancing', 5.0, 2, 'Dancing, general', 'dance aerobic', 2),
  (1012, 'Aerobics', 6.5, 2, 'Aerobic exercise class', 'class cardio', 2),
  (1013, 'Weight training', 5.0, 3, 'Resistance training, moderate effort', 'weights strength gym', 2),
  (1014, 'Elliptical trainer', 5.0, 1, 'Elliptical trainer, moderate effort', 'cross trainer gym', 2),
  (1015, 'Rowing machine', 7.0, 1, 'Rowing, stationary, moderate effort', 'row gym', 2),
  (1016, 'Tennis', 7.3, 4, 'Tennis, general', 'racket sport', 4),
  (1017, 'Gardening', 3.8, 5, 'Gardening, general', 'garden yard', 5),
  (1018, 'Stretching', 2.3, 2, 'Stretching, mild', 'flexibility', 3);
COMMIT;
